// Every page as the window lays it out, measured in the rendered page: the toolbars sit at the
// top of the window and cover none of the page's first content, also once the page is
// scrolled. A picture of each page is kept. A new page joins by a row in the table.
#include "model/route.hpp"
#include "tests/window/window_harness.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tallisk {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using window::testing::js;
using window::testing::page_becomes;
using window::testing::page_value;
using window::testing::ProgramUnderTest;

struct PageCase {
  Route route;
  const char* name;  // the page's data-page
  int toolbars;
  bool toolbar_fixed;
  // The page's first content, which no toolbar may cover: each selector must find something.
  std::vector<std::string> uncovered;
};

const PageCase pages[] = {
    {Route::LoginForm, "LoginForm", 0, false, {"#main h1", "#main button.btn-warning"}},
    {Route::AppMenu, "AppMenu", 1, true, {"#main .card", "#main h6"}},
    {Route::TabConfig, "TabConfig", 1, true, {"#main h1", "#main b", "#main #api_key"}},
    {Route::TabEULA, "TabEULA", 1, false, {"#main h1", "#main h2"}},
    {Route::TabSelectFolder, "TabSelectFolder", 0, false, {"#main h1", "#main button.btn-primary"}},
    {Route::TabNew, "TabNew", 1, true, {"#main h3", "#main #f_class"}},
    {Route::TabEdit, "TabEdit", 1, true, {"#main h1", "#main li.list-group-item"}},
};

struct Box {
  double top, bottom, left, right;
};

Box box_of(const json& r) {
  return {r["top"].get<double>(), r["bottom"].get<double>(), r["left"].get<double>(),
          r["right"].get<double>()};
}

bool overlap(const Box& a, const Box& b) {
  return a.top < b.bottom && b.top < a.bottom && a.left < b.right && b.left < a.right;
}

// Each toolbar's box, and the box of every element that the selectors find.
json measure(window::Window& page, const std::vector<std::string>& uncovered) {
  std::string selectors = "[";
  for (const std::string& selector : uncovered) selectors += js(selector) + ",";
  selectors += "]";
  return page_value(
      page,
      "(() => { const box = e => { const r = e.getBoundingClientRect(); "
      "return {top: r.top, bottom: r.bottom, left: r.left, right: r.right}; }; "
      "return {bars: [...document.querySelectorAll('#main .toolbar')].map(box), "
      "found: " +
          selectors +
          ".map(s => [...document.querySelectorAll(s)].map(e => "
          "({what: s + ' ' + e.textContent.trim().slice(0, 30), box: box(e)})))}; })()");
}

void expect_laid_out(window::Window& page, const PageCase& c) {
  const json shown = measure(page, c.uncovered);
  ASSERT_EQ(shown["bars"].size(), static_cast<std::size_t>(c.toolbars)) << shown.dump();
  for (const json& bar : shown["bars"]) {
    EXPECT_NEAR(bar["top"].get<double>(), 0.0, 1.0)
        << "the toolbar does not start at the window's top";
  }
  for (std::size_t s = 0; s < c.uncovered.size(); ++s) {
    const json& found = shown["found"][s];
    EXPECT_FALSE(found.empty()) << c.uncovered[s] << " finds nothing";
    for (const json& element : found) {
      const Box mine = box_of(element["box"]);
      EXPECT_GT(mine.bottom - mine.top, 0.0) << element["what"] << " has no box";
      for (const json& bar : shown["bars"]) {
        EXPECT_FALSE(overlap(mine, box_of(bar)))
            << "the toolbar covers " << element["what"] << ": " << shown.dump();
      }
    }
  }
}

TEST(PageLayout, ToolbarsSitAtTheTopAndCoverNoneOfThePagesFirstContent) {
  std::unique_ptr<ProgramUnderTest> program = ProgramUnderTest::start();
  if (!program) GTEST_SKIP() << "no display";
  window::Window& page = program->page();
  ASSERT_TRUE(page_becomes(
      page, "typeof notify_close === 'function' && document.querySelector('[data-page]')", 20s))
      << "the page never became ready";
  // At once: the page style scrolls smoothly, and the next page would start where it was.
  page.evaluate("window.scroll_to = (y) => window.scrollTo({top: y, behavior: 'instant'})");

  for (const PageCase& c : pages) {
    SCOPED_TRACE(c.name);
    program->show(c.route);
    ASSERT_TRUE(page_becomes(
        page, "document.querySelector('#main [data-page]').dataset.page === " + js(c.name)));
    for (const std::string& first_content : c.uncovered) {
      ASSERT_TRUE(page_becomes(page, "document.querySelector(" + js(first_content) + ")"))
          << first_content;
    }
    expect_laid_out(page, c);
    EXPECT_FALSE(window::testing::save_page_screenshot(page, std::string("layout-") + c.name,
                                                       {.shows = c.uncovered.front()})
                     .empty());

    // Scrolled, a fixed toolbar stays where it is: nothing of the page shows above it.
    if (c.toolbar_fixed) {
      ASSERT_TRUE(page_becomes(
          page, "(scroll_to(document.documentElement.scrollHeight), window.scrollY > 0)"))
          << "the page does not scroll";
      const json bars = measure(page, {})["bars"];
      ASSERT_EQ(bars.size(), 1u);
      EXPECT_NEAR(bars[0]["top"].get<double>(), 0.0, 1.0) << "scrolled, the toolbar left the top";
      ASSERT_TRUE(page_becomes(page, "(scroll_to(0), window.scrollY === 0)"));
    }
  }
}

}  // namespace
}  // namespace tallisk
