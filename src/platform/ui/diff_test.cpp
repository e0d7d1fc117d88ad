// The diff against the fake DOM: every flush of a TestPage checks that the DOM built from the
// edits equals the runtime's tree; these tests add the expected HTML, the number of edits and
// which DOM nodes survive.
#include "platform/ui/html.hpp"
#include "platform/ui/signal.hpp"
#include "platform/ui/testing/test_page.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace tallisk::ui {
namespace {

using testing::TestPage;

// Counts edits of one op, so the tests can check moves (push_root) and creations (create_element)
// separately.
std::size_t count_ops(const std::vector<Edit>& edits, Op op) {
  return static_cast<std::size_t>(
      std::count_if(edits.begin(), edits.end(), [&](const Edit& e) { return e.op == op; }));
}

// One debug_text line per edit, streamed after failed expectations so the whole edit list shows.
std::string edit_list(const std::vector<Edit>& edits) {
  std::string out;
  for (const Edit& e : edits) out += debug_text(e) + "\n";
  return out;
}

// A keyed list of items, each an <li> with its key as text.
Element keyed_list(const std::vector<std::string>& keys) {
  Children items;
  for (const std::string& key : keys) {
    // The id "item_<key>" lets page.find reach the node for a key before and after the update, so
    // the test can check that the node was reused.
    items.push_back(li(key).key(key).id("item_" + key));
  }
  return ul(std::move(items));
}

// Each character becomes its own key: "abc" gives {"a","b","c"}; "" gives an empty list.
std::vector<std::string> split(const std::string& letters) {
  std::vector<std::string> out;
  for (char c : letters) out.emplace_back(1, c);
  return out;
}

// Before and after keys as letter strings, and the number of push_root edits the reorder is
// expected to emit.
struct ListCase {
  std::string before;
  std::string after;
  std::size_t moves;  // nodes pushed to move them
};

class KeyedListTest : public ::testing::TestWithParam<ListCase> {};

// Records the FakeNode address for each key before the update, applies the new key order and
// checks four things: the HTML matches a fresh render, every kept key keeps its node, moves match
// the case, and creations equal the keys new in the after string.
TEST_P(KeyedListTest, ReordersWithFewMovesAndKeepsTheNodesOfKeptKeys) {
  const ListCase& c = GetParam();
  Signal<std::vector<std::string>> keys(split(c.before));
  TestPage page([keys] { return keyed_list(keys.read()); });
  std::map<std::string, testing::FakeNode*> nodes_before;
  // Addresses are taken before the update; equal addresses afterwards show the node was kept, not
  // rebuilt.
  for (const std::string& key : split(c.before)) nodes_before[key] = &page.find("#item_" + key);
  // Drops the edits of the first render, so only the update's edits are counted.
  page.clear_edits();

  keys.set(split(c.after));
  page.flush();

  EXPECT_EQ(page.html(), render_to_html(keyed_list(split(c.after))));
  for (const std::string& key : split(c.after)) {
    if (nodes_before.count(key) != 0) {
      EXPECT_EQ(&page.find("#item_" + key), nodes_before[key])
          << "key " << key << " got a new node";
    }
  }
  EXPECT_EQ(count_ops(page.edits(), Op::push_root), c.moves) << edit_list(page.edits());
  // Letters of after that are absent from before. For "abcde" to "xeyaz" these are x, y and z, so
  // 3 create_element edits are expected.
  const std::size_t created =
      static_cast<std::size_t>(std::count_if(c.after.begin(), c.after.end(), [&](char k) {
        return c.before.find(k) == std::string::npos;
      }));
  EXPECT_EQ(count_ops(page.edits(), Op::create_element), created);
}

// Expected moves: the same order needs 0; one letter moved to the other end ("bcdea", "eabcd")
// needs 1; swapping b and d needs 2; reversing five needs 4. Pure insertions and removals need 0.
// In "xeyaz" only e and a survive, and their order is flipped, so 1 move.
INSTANTIATE_TEST_SUITE_P(
    Lists, KeyedListTest,
    ::testing::Values(ListCase{"abcde", "abcde", 0}, ListCase{"abcde", "edcba", 4},
                      ListCase{"abcde", "bcdea", 1}, ListCase{"abcde", "eabcd", 1},
                      ListCase{"abcde", "adcbe", 2}, ListCase{"abcde", "abxcde", 0},
                      ListCase{"abcde", "abde", 0}, ListCase{"abcde", "xyz", 0},
                      ListCase{"", "abc", 0}, ListCase{"abc", "", 0},
                      ListCase{"abcde", "xeyaz", 1}));

// Each row has a 1-based number cell, the name, and a button with an icon and a click listener, so
// an unchanged row still has attributes and a listener that must produce no edits.
Element table_of(const std::vector<std::string>& names) {
  Children rows;
  for (std::size_t n = 0; n < names.size(); ++n) {
    rows.push_back(tr(td(std::to_string(n + 1)).cls("text-end"), td(names[n]),
                      td(button(i().cls("fa-solid fa-eye")).cls("btn").on_click([] {}))));
  }
  return table(tbody(std::move(rows))).cls("table");
}

// Of 1000 rows only the name at index 500 changes, so exactly one set_text edit is expected: no
// edits for the other rows or for their listeners.
TEST(DiffTest, OneChangedRowOfAThousandEditsOnlyThatRow) {
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) names.push_back("Student " + std::to_string(i));
  Signal<std::vector<std::string>> rows(names);
  TestPage page([rows] { return table_of(rows.read()); });
  page.clear_edits();

  rows.update([](auto& n) { n[500] = "Renamed"; });
  page.flush();

  // ASSERT stops the test before edits()[0] is read when the count is wrong.
  ASSERT_EQ(page.edits().size(), 1u) << edit_list(page.edits());
  EXPECT_EQ(page.edits()[0].op, Op::set_text);
  EXPECT_EQ(page.edits()[0].text, "Renamed");
}

TEST(DiffTest, AttributesAndListenersChangeOnlyWhatDiffers) {
  Signal<int> step(0);
  TestPage page([step] {
    const int s = step.read();
    // The button is the rendered root node, so the expected edits address it as id 1.
    Element b = button("Go").id("go").cls(s >= 1 ? "btn on" : "btn").title("t");
    if (s < 2) b.attr("data-x", "1");
    if (s >= 3) b.on_click([] {});
    return b;
  });
  // One expected list per step. Step 1 changes the class, step 2 drops data-x, and step 3 adds the
  // click listener. At step 4 the listener is a new lambda, but nothing rendered differs, so there
  // are no edits.
  const std::vector<std::vector<Edit>> expected{
      {{Op::set_attribute, 1, "class", "btn on", 0}},
      {{Op::remove_attribute, 1, "data-x", "", 0}},
      {{Op::add_listener, 1, "click", "", 0}},
      {},
  };
  // Each pass clears the edits, bumps step by one, flushes and compares only that step's edits.
  for (const auto& want : expected) {
    page.clear_edits();
    step.update([](int& s) { ++s; });
    page.flush();
    EXPECT_EQ(page.edits(), want) << edit_list(page.edits());
  }
}

TEST(DiffTest, ConditionalPartsAppearBetweenTheirSiblings) {
  Signal<int> mask(0);
  // A nested fragment, a component that may render nothing, and a plain conditional.
  TestPage page([mask] {
    const int m = mask.read();
    // Bit 1 is a direct conditional, bit 2 sits in a fragment, bit 4 in a nested fragment, and bit
    // 8 is a component that reads mask itself and may render nothing. Each must land between
    // "first" and "last".
    return div(p("first"), when(m & 1, p("one")),
               Children{when(m & 2, span("two")), Children{when(m & 4, b("three"))}},
               component([mask] { return when(mask.read() & 8, em("four")); }), p("last"))
        .id("box");
  });
  // The sequence includes jumps where several parts appear or vanish at once (0 to 15, 15 to 8, 15
  // to 0), and 5 to 10, where every bit flips.
  for (int m : {1, 3, 7, 15, 8, 4, 2, 0, 15, 0, 5, 10}) {
    mask.set(m);
    page.flush();
    // The expected HTML adds the parts in the same order as the render.
    std::string want = "<div id=\"box\"><p>first</p>";
    if (m & 1) want += "<p>one</p>";
    if (m & 2) want += "<span>two</span>";
    if (m & 4) want += "<b>three</b>";
    if (m & 8) want += "<em>four</em>";
    want += "<p>last</p></div>";
    EXPECT_EQ(page.html(), want) << "mask " << m;
  }
}

TEST(DiffTest, ADifferentKindOrTagReplacesTheNode) {
  Signal<int> shape(0);
  TestPage page([shape] {
    switch (shape.read()) {
      // Shape 0 is a p and a text; shape 1 swaps in a span and a b, a different tag; shape 2 puts
      // a fragment where the p was; shape 3 renders nothing twice.
      case 0: return div(p("a"), "text");
      case 1: return div(span("a"), b("bold"));
      case 2: return div(Children{p("x"), p("y")}, "text");
      default: return div(none(), none());
    }
  });
  // Edits are cleared before each step, so after the loop only the last step (shape 1 to 3)
  // remains.
  for (int s : {1, 2, 3, 0, 2, 1, 3}) {
    page.clear_edits();
    shape.set(s);
    page.flush();
  }
  EXPECT_EQ(page.html(), "<div></div>");
  // The last step replaced two nodes with nothing: two removals and nothing else.
  EXPECT_EQ(page.edits().size(), 2u) << edit_list(page.edits());
}

// What the user typed, or the option chosen, stays through renders that do not change the
// rendered attribute.
TEST(DiffTest, TypedInputAndChosenOptionSurviveARender) {
  // Changing renders re-renders the component while leaving the input's rendered value at "start".
  Signal<int> renders(0);
  Signal<std::string> rendered_value("start");
  Signal<std::vector<std::string>> options(std::vector<std::string>{"a", "b"});
  TestPage page([=] {
    Children choices;
    for (const auto& o : options.read()) choices.push_back(option(o).value(o));
    return div(
        p(std::to_string(renders.read())),
        input().id("name").type("text").value(rendered_value.read()),
        select(option("--").value("-1"), std::move(choices)).id("pick").on_change([](std::string) {
        }));
  });
  // Simulates typing "Ann" and choosing "b", so the DOM values differ from what was rendered.
  page.input("#name", "Ann");
  page.change("#pick", "b");
  renders.set(1);
  // The new option c comes after a and b; with "--" that makes the 4 options counted below.
  options.update([](auto& o) { o.push_back("c"); });
  page.flush();
  EXPECT_EQ(page.value("#name"), "Ann");
  EXPECT_EQ(page.value("#pick"), "b");
  EXPECT_EQ(page.count("#pick option"), 4u);

  // A new rendered value replaces what was typed.
  rendered_value.set("server");
  // The rendered value changes from "start" to "server", so the attribute differs and the typed
  // text is overwritten.
  page.flush();
  EXPECT_EQ(page.value("#name"), "server");
}

TEST(DiffTest, ComponentsWithEqualPropsAreLeftAloneByTheirParent) {
  struct Props {
    std::string label;
    bool operator==(const Props&) const = default;
  };
  // Static because the child lambda captures nothing; it is reset because a static keeps its value
  // across repeated test runs.
  static int child_renders = 0;
  child_renders = 0;
  Signal<std::string> label("x");
  Signal<int> other(0);
  TestPage page([=] {
    // Subscribes the parent alone, so other.set re-renders the parent with equal Props.
    other.read();
    return div(component(
        [](const Props& p) {
          ++child_renders;
          return span(p.label);
        },
        Props{label.read()}));
  });
  EXPECT_EQ(child_renders, 1);
  other.set(1);
  page.flush();
  // Props{"x"} equals the last props, so the child was skipped.
  EXPECT_EQ(child_renders, 1);
  label.set("y");
  page.flush();
  EXPECT_EQ(child_renders, 2);
  EXPECT_EQ(page.html(), "<div><span>y</span></div>");
}

// The shape of a table whose rows are components: a row whose props changed renders alone.
TEST(DiffTest, RowComponentsWithChangedPropsRenderAlone) {
  struct RowProps {
    std::string id;
    std::string name;
    bool operator==(const RowProps&) const = default;
  };
  // Static for the same reason: the row lambda captures nothing. The map counts renders per row
  // id.
  static std::map<std::string, int> renders;
  renders.clear();
  Signal<std::vector<std::string>> names(std::vector<std::string>{"Ann", "Bo", "Cy"});
  TestPage page([=] {
    Children rows;
    const auto& all = names.read();
    for (std::size_t n = 0; n < all.size(); ++n) {
      const std::string id = std::to_string(n);
      auto row = [](const RowProps& p) {
        ++renders[p.id];
        return tr(td(p.name));
      };
      // Rows are keyed by index, so each row keeps its component across renders.
      rows.push_back(component(row, RowProps{id, all[n]}).key(id));
    }
    return table(tbody(std::move(rows)));
  });
  page.clear_edits();

  names.update([](auto& n) { n[1] = "Bea"; });
  page.flush();

  // Only row "1" got new props ("Bo" to "Bea"), so it alone rendered a second time and produced
  // the single text edit.
  EXPECT_EQ(renders, (std::map<std::string, int>{{"0", 1}, {"1", 2}, {"2", 1}}));
  ASSERT_EQ(page.edits().size(), 1u) << edit_list(page.edits());
  EXPECT_EQ(page.edits()[0].text, "Bea");
}

// Random keyed and unkeyed trees, each step checked against a fresh render of the same tree.
TEST(DiffTest, RandomTreesMatchAFreshRender) {
  // A fixed seed makes every run build the same 300 trees, so a failing step can be replayed.
  std::mt19937 random(20240611);
  // Returns a value from 0 to n-1.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::function<Element(int)> make = [&](int depth) -> Element {
    // Below depth 2 there are five kinds: 0 is text "t0" to "t2", 1 is nothing, 2 is a fragment,
    // and 3 and 4 are a div or p with an optional class. Deeper levels pick only 0 or 1, so trees
    // end by depth 3.
    const int kind = depth > 2 ? pick(2) : pick(5);
    if (kind == 0) return Element("t" + std::to_string(pick(3)));
    if (kind == 1) return none();
    Children kids;
    // Up to 4 children.
    const int n = pick(5);
    const bool keyed = pick(2) == 0;
    // Taking the first n of seven shuffled keys gives siblings distinct keys in a random order.
    std::vector<int> keys{0, 1, 2, 3, 4, 5, 6};
    std::shuffle(keys.begin(), keys.end(), random);
    for (int i = 0; i < n; ++i) {
      Element child = make(depth + 1);
      // A key goes on a div wrapping the child, since the child itself may be text or nothing.
      if (keyed)
        child = div(std::move(child)).key(std::to_string(keys[static_cast<std::size_t>(i)]));
      kids.push_back(std::move(child));
    }
    if (kind == 2) return Element(std::move(kids));
    Element e = el(pick(2) == 0 ? "div" : "p");
    if (pick(2) == 0) e.cls("c" + std::to_string(pick(2)));
    for (auto& k : kids) e.add(std::move(k));
    return e;
  };
  Signal<int> seed(0);
  // Each step's tree stays in the map; the render lambda returns Element by value, so the page
  // renders a copy of the tree for the current seed.
  std::map<int, Element> trees{{0, none()}};
  TestPage page([&] { return trees.at(seed.read()); });
  for (int step = 1; step <= 300; ++step) {
    // The new tree is stored before seed changes, so the re-render finds it.
    trees.emplace(step, make(0));
    seed.set(step);
    page.flush();  // throws if the DOM and the tree differ
    ASSERT_EQ(page.html(), render_to_html(trees.at(step))) << "step " << step;
  }
}

}  // namespace
}  // namespace tallisk::ui
