/*
 * Replays page batches on an in-memory tree and queries it as tests do. read_batch turns the batch
 * JSON into Edits, writing out texts the batch gives again by number; apply_batch runs each edit
 * through apply, where created or pushed nodes wait on a stack until an append, insert or replace
 * takes them. Attribute writes are recorded during the batch and replayed as properties
 * afterwards, except on a field whose latest user event the batch has not yet seen. Nodes are
 * owned by the id map, and parent and child links are raw pointers into it. Lookups parse a
 * selector into compounds and walk the tree in document order.
 */
#include "platform/ui/testing/fake_dom.hpp"

#include "platform/text/escape.hpp"
#include "platform/ui/detail/html.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <functional>
#include <stdexcept>
#include <utility>

namespace tallisk::ui::testing {
namespace {

// Every failure to parse or apply ends here, so a test sees one runtime_error with a common
// prefix.
[[noreturn]] void broken(const std::string& what) {
  throw std::runtime_error("fake page: " + what);
}

// Only space, tab, newline and carriage return are trimmed, and all-blank input gives an empty
// string: "  Save\n" becomes "Save".
std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\n\r");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = s.find_last_not_of(" \t\n\r");
  return std::string(s.substr(first, last - first + 1));
}

// Text under style or script is written raw and other text is escaped, while a void element gets
// neither children nor a closing tag.
void append_html(const FakeNode& node, std::string& out) {
  if (node.is_text()) {
    const FakeNode* parent = node.parent;
    const bool raw = parent != nullptr && (parent->tag == "style" || parent->tag == "script");
    out += raw ? node.text : text::escape_html(node.text);
    return;
  }
  out += '<';
  out += node.tag;
  for (const auto& [name, value] : node.attrs) {
    out += ' ';
    out += name;
    // An empty value prints the bare name, so a disabled attribute set to "" is written as "
    // disabled".
    if (!value.empty()) {
      out += "=\"";
      out += text::escape_html(value);
      out += '"';
    }
  }
  out += '>';
  if (detail::is_void_element(node.tag)) {
    return;
  }
  for (const FakeNode* child : node.children) {
    append_html(*child, out);
  }
  out += "</";
  out += node.tag;
  out += '>';
}

// One space-free part of a selector: an empty tag or id is not tested, and an attribute with no
// value is tested only for presence.
struct Compound {
  std::string tag;
  std::string id;
  std::vector<std::string> classes;
  std::vector<std::pair<std::string, std::optional<std::string>>> attrs;
  std::optional<std::string> text;
};

bool ident_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
}

// Spaces split compounds, and each may start with a tag or '*' before its #id, .class, [attr],
// [attr=value] and :text(...) parts, so "ul li.on" gives {tag ul} and {tag li, class on}.
std::vector<Compound> parse_selector(std::string_view s) {
  std::vector<Compound> out;
  std::size_t i = 0;
  auto ident = [&] {
    const std::size_t start = i;
    while (i < s.size() && ident_char(s[i])) ++i;
    // An empty name, as in "#" or "a.", throws.
    if (i == start) broken("bad selector: " + std::string(s));
    return std::string(s.substr(start, i - start));
  };
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i == s.size()) break;
    Compound c;
    if (s[i] == '*') {
      ++i;
    } else if (ident_char(s[i])) {
      c.tag = ident();
    }
    while (i < s.size() && s[i] != ' ') {
      const char kind = s[i++];
      if (kind == '#') {
        c.id = ident();
      } else if (kind == '.') {
        c.classes.push_back(ident());
      } else if (kind == '[') {
        // The first ']' closes the brackets, and nothing inside them is escaped.
        const std::size_t close = s.find(']', i);
        if (close == std::string_view::npos) broken("bad selector: " + std::string(s));
        std::string_view inside = s.substr(i, close - i);
        i = close + 1;
        const std::size_t eq = inside.find('=');
        if (eq == std::string_view::npos) {
          c.attrs.emplace_back(std::string(inside), std::nullopt);
        } else {
          std::string_view value = inside.substr(eq + 1);
          // Quotes are stripped only when both ends carry the same one, so [type='radio'] tests
          // for radio.
          if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
              value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
          }
          c.attrs.emplace_back(std::string(inside.substr(0, eq)), std::string(value));
        }
      } else if (kind == ':' && s.substr(i, 5) == "text(") {
        i += 5;
        // The text runs to the last ')' of the whole selector, so it may hold spaces and
        // parentheses: "p:text(a (b))" wants "a (b)".
        const std::size_t close = s.rfind(')');
        if (close == std::string_view::npos || close < i) broken("bad selector: " + std::string(s));
        c.text = std::string(s.substr(i, close - i));
        i = close + 1;
      } else {
        broken("bad selector: " + std::string(s));
      }
    }
    out.push_back(std::move(c));
  }
  // A selector of only spaces throws here.
  if (out.empty()) broken("empty selector");
  return out;
}

// The class attribute is split on single spaces and compared token by token, so "btn primary" has
// both btn and primary but not "btn primary".
bool has_class(const FakeNode& node, const std::string& cls) {
  const std::string* classes = node.attr("class");
  if (classes == nullptr) return false;
  std::string_view rest = *classes;
  while (!rest.empty()) {
    const auto space = rest.find(' ');
    if (rest.substr(0, space) == cls) return true;
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return false;
}

// Text nodes never match, and :text compares the trimmed text of the whole subtree.
bool matches(const FakeNode& node, const Compound& c) {
  if (node.is_text()) return false;
  if (!c.tag.empty() && node.tag != c.tag) return false;
  if (!c.id.empty()) {
    const std::string* id = node.attr("id");
    if (id == nullptr || *id != c.id) return false;
  }
  for (const auto& cls : c.classes) {
    if (!has_class(node, cls)) return false;
  }
  for (const auto& [name, value] : c.attrs) {
    const std::string* have = node.attr(name);
    if (have == nullptr || (value && *have != *value)) return false;
  }
  if (c.text && trimmed(node.text_content()) != *c.text) return false;
  return true;
}

// The node itself must match the last compound, then ancestors are climbed while the remaining
// compounds are matched right to left, each as early as possible. The root is never climbed into,
// so "div p" does not match through the root div.
bool matches_chain(const FakeNode& node, const std::vector<Compound>& chain, const FakeNode& root) {
  if (!matches(node, chain.back())) return false;
  std::size_t want = chain.size() - 1;
  for (const FakeNode* up = node.parent; want > 0 && up != nullptr && up != &root;
       up = up->parent) {
    if (matches(*up, chain[want - 1])) --want;
  }
  return want == 0;
}

}  // namespace

// A linear scan that returns the first attribute with that name.
const std::string* FakeNode::attr(std::string_view name) const {
  for (const auto& [n, v] : attrs) {
    if (n == name) return &v;
  }
  return nullptr;
}

// Descendant text nodes are joined in document order with nothing between them.
std::string FakeNode::text_content() const {
  if (is_text()) return text;
  std::string out;
  for (const FakeNode* child : children) out += child->text_content();
  return out;
}

// A checkbox or radio reports "true" or "false", and a select without a value property reports its
// chosen option. Anything else reports the value property, then the value attribute, then an empty
// string.
std::string FakeNode::current_value() const {
  if (tag == "input") {
    const std::string* type = attr("type");
    if (type != nullptr && (*type == "checkbox" || *type == "radio")) {
      return checked ? "true" : "false";
    }
  }
  if (tag == "select" && !value) {
    // The first selected option, else the first option.
    std::function<const FakeNode*(const FakeNode&)> first_option =
        [&](const FakeNode& n) -> const FakeNode* {
      for (const FakeNode* c : n.children) {
        if (c->tag == "option" && c->selected) return c;
      }
      for (const FakeNode* c : n.children) {
        if (c->tag == "option") return c;
      }
      return nullptr;
    };
    if (const FakeNode* option = first_option(*this)) {
      const std::string* v = option->attr("value");
      // An option with no value attribute reports its trimmed text.
      return v != nullptr ? *v : trimmed(option->text_content());
    }
    return {};
  }
  if (value) return *value;
  const std::string* v = attr("value");
  return v != nullptr ? *v : std::string();
}

// The root div with id 0 exists from construction, and reset removes only its children.
FakeDom::FakeDom() {
  auto root = std::make_unique<FakeNode>();
  root->id = 0;
  root->tag = "div";
  root->attrs.emplace_back("id", "main");
  root_ = root.get();
  nodes_.emplace(0, std::move(root));
}

FakeNode* FakeDom::node(std::uint32_t id) {
  auto found = nodes_.find(id);
  return found == nodes_.end() ? nullptr : found->second.get();
}

// Like node, but an unknown id throws, so any edit that names a missing node fails.
FakeNode* FakeDom::take(std::uint32_t id) {
  FakeNode* found = node(id);
  if (found == nullptr) broken("no node " + std::to_string(id));
  return found;
}

// The top count nodes come back in push order: with [a, b, c] on the stack, pop(2) gives [b, c].
std::vector<FakeNode*> FakeDom::pop(std::uint32_t count) {
  if (stack_.size() < count) broken("the stack has fewer than " + std::to_string(count) + " nodes");
  std::vector<FakeNode*> popped(stack_.end() - count, stack_.end());
  stack_.resize(stack_.size() - count);
  return popped;
}

// Only unlinks the node from its parent, and does nothing for a node with none; the node stays in
// the map.
void FakeDom::detach(FakeNode& node) {
  if (node.parent != nullptr) {
    auto& siblings = node.parent->children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), &node));
    node.parent = nullptr;
  }
}

// Collects the node and every descendant breadth first and erases them from the map, which frees
// them, so no pointer to any of them may be used afterwards.
void FakeDom::forget(FakeNode& node) {
  detach(node);
  std::vector<FakeNode*> gone{&node};
  for (std::size_t i = 0; i < gone.size(); ++i) {
    for (FakeNode* child : gone[i]->children) gone.push_back(child);
  }
  for (FakeNode* n : gone) nodes_.erase(n->id);
}

// A null value stands for a removed attribute: value becomes empty and checked or selected becomes
// false. Other names change no property.
void FakeDom::set_property(FakeNode& node, std::string_view name, const std::string* value) {
  if (name == "value") {
    node.value = value != nullptr ? *value : std::string();
  } else if (name == "checked") {
    node.checked = value != nullptr;
  } else if (name == "selected") {
    node.selected = value != nullptr;
  }
}

// The user's choice of an option is made on its select, so that select's event number decides
// whether "selected" may be overwritten.
FakeNode& FakeDom::field_of(FakeNode& node, std::string_view name) {
  if (name != "selected") return node;
  for (FakeNode* up = node.parent; up != nullptr; up = up->parent) {
    if (up->tag == "select") return *up;
  }
  return node;
}

// Runs only between two selects, and only if the user had sent an event for the old one. If the
// fresh select offers the chosen value, only that option is selected and the value property is
// cleared so current_value follows it. The event number carries over, so a batch that has not seen
// it still leaves the choice alone.
void FakeDom::keep_choice(const FakeNode& gone, FakeNode& fresh) {
  if (gone.tag != "select" || fresh.tag != "select" || gone.seq == 0) return;
  const std::string chosen = gone.current_value();
  auto offers = [&](const FakeNode* c) {
    return c->tag == "option" && c->attr("value") != nullptr && *c->attr("value") == chosen;
  };
  if (std::none_of(fresh.children.begin(), fresh.children.end(), offers)) return;
  for (FakeNode* c : fresh.children) c->selected = offers(c);
  fresh.value.reset();
  fresh.seq = gone.seq;
}

// Numbers count up from 1 across the whole tree, and a test calls this as it fakes an input or
// change event.
std::uint64_t FakeDom::number_event(FakeNode& field) {
  field.seq = ++sent_events_;
  return field.seq;
}

void FakeDom::apply(const Edit& e) {
  switch (e.op) {
    case Op::create_element:
    case Op::create_text: {
      // A reused id throws, and a new node waits unattached on the stack.
      if (nodes_.count(e.id) != 0) broken("node " + std::to_string(e.id) + " exists already");
      auto made = std::make_unique<FakeNode>();
      made->id = e.id;
      (e.op == Op::create_element ? made->tag : made->text) = e.text;
      stack_.push_back(made.get());
      nodes_.emplace(e.id, std::move(made));
      return;
    }
    case Op::set_attribute: {
      FakeNode& n = *take(e.id);
      auto at = std::find_if(n.attrs.begin(), n.attrs.end(),
                             [&](const auto& a) { return a.first == e.text; });
      if (at == n.attrs.end()) {
        n.attrs.emplace_back(e.text, e.value);
      } else {
        at->second = e.value;
      }
      // Recorded so the value is applied as a property after the whole batch.
      writes_.push_back({e.id, e.text, e.value});
      return;
    }
    case Op::remove_attribute: {
      FakeNode& n = *take(e.id);
      std::erase_if(n.attrs, [&](const auto& a) { return a.first == e.text; });
      writes_.push_back({e.id, e.text, std::nullopt});
      return;
    }
    case Op::set_text: take(e.id)->text = e.text; return;
    case Op::append_children: {
      FakeNode& parent = *take(e.id);
      // Detaching first means a node that is already in the tree moves instead of sitting under
      // two parents.
      for (FakeNode* child : pop(e.count)) {
        detach(*child);
        child->parent = &parent;
        parent.children.push_back(child);
      }
      return;
    }
    case Op::insert_before:
    case Op::replace_with: {
      FakeNode& anchor = *take(e.id);
      if (anchor.parent == nullptr) broken("node " + std::to_string(e.id) + " has no parent");
      const std::vector<FakeNode*> popped = pop(e.count);
      for (FakeNode* child : popped) {
        detach(*child);
        FakeNode& parent = *anchor.parent;
        child->parent = &parent;
        // Each node goes just before the anchor, which keeps their order: x and y inserted before
        // a give x, y, a.
        parent.children.insert(std::find(parent.children.begin(), parent.children.end(), &anchor),
                               child);
      }
      if (e.op == Op::replace_with) {
        // A user's choice carries over only when a single node replaces the old one.
        if (popped.size() == 1) keep_choice(anchor, *popped.front());
        forget(anchor);
      }
      return;
    }
    case Op::remove: forget(*take(e.id)); return;
    case Op::add_listener: take(e.id)->listeners.insert(e.text); return;
    case Op::remove_listener: take(e.id)->listeners.erase(e.text); return;
    case Op::push_root: stack_.push_back(take(e.id)); return;
    case Op::reset:
      // Iterates over a copy because forget erases from the root's children.
      for (FakeNode* child : std::vector<FakeNode*>(root_->children)) forget(*child);
      stack_.clear();
      writes_.clear();
      return;
  }
}

// "n" is required and "seen" defaults to 0. A string field is stored in order as a text, and a
// number field gives an earlier text again: "div" becomes text 0, and a later 0 means "div".
PageBatch read_batch(std::string_view batch_json) {
  const nlohmann::json batch = nlohmann::json::parse(batch_json);
  PageBatch read{.serial = batch.at("n").get<std::uint64_t>(),
                 .seen = batch.value("seen", std::uint64_t{0}),
                 .edits = {}};
  std::vector<std::string> texts;
  for (const nlohmann::json& item : batch.at("e")) {
    Edit e{static_cast<Op>(item.at(0).get<int>()), 0, {}, {}, 0};
    auto str = [&](std::size_t i) {
      const nlohmann::json& field = item.at(i);
      if (!field.is_number()) return texts.emplace_back(field.get<std::string>());
      const auto given = field.get<std::size_t>();
      if (given >= texts.size())
        throw std::runtime_error("fake DOM: no text " + std::to_string(given));
      return texts[given];
    };
    auto num = [&](std::size_t i) { return item.at(i).get<std::uint32_t>(); };
    // Reset is the only edit that carries no id.
    if (e.op != Op::reset) e.id = num(1);
    switch (e.op) {
      case Op::create_element:
      case Op::create_text:
      case Op::set_text:
      case Op::remove_attribute:
      case Op::add_listener:
      case Op::remove_listener: e.text = str(2); break;
      case Op::set_attribute:
        e.text = str(2);
        e.value = str(3);
        break;
      case Op::append_children:
      case Op::insert_before:
      case Op::replace_with: e.count = num(2); break;
      default: break;
    }
    read.edits.push_back(std::move(e));
  }
  return read;
}

std::uint64_t FakeDom::apply_batch(std::string_view batch_json) {
  return apply_batch(read_batch(batch_json));
}

// The stack must be empty once every edit has run. A recorded write then becomes a property only
// if its field's event number is at most seen: with seq 7, a batch that has seen 6 keeps what the
// user typed, while one that has seen 7 overwrites it. Writes to nodes removed later in the batch
// are skipped.
std::uint64_t FakeDom::apply_batch(const PageBatch& batch) {
  writes_.clear();
  for (const Edit& e : batch.edits) apply(e);
  if (!stack_.empty()) broken("nodes left on the stack after a batch");
  for (const Write& w : std::exchange(writes_, {})) {
    FakeNode* n = node(w.id);
    if (n != nullptr && field_of(*n, w.name).seq <= batch.seen) {
      set_property(*n, w.name, w.value ? &*w.value : nullptr);
    }
  }
  return batch.serial;
}

// The root element itself is left out of the output.
std::string FakeDom::html() const {
  std::string out;
  for (const FakeNode* child : root_->children) append_html(*child, out);
  return out;
}

// A preorder walk, so matches come out in document order, and each node is tested against the
// whole chain on its own.
std::vector<FakeNode*> FakeDom::find_all(std::string_view selector) {
  const std::vector<Compound> chain = parse_selector(selector);
  std::vector<FakeNode*> found;
  std::function<void(FakeNode&)> walk = [&](FakeNode& n) {
    for (FakeNode* child : n.children) {
      if (matches_chain(*child, chain, *root_)) found.push_back(child);
      walk(*child);
    }
  };
  walk(*root_);
  if (chain.back().text) {
    // An element whose text matches contains others that match too: keep the innermost.
    std::erase_if(found, [&](FakeNode* n) {
      return std::any_of(found.begin(), found.end(), [&](FakeNode* other) {
        for (FakeNode* up = other->parent; up != nullptr; up = up->parent) {
          if (up == n) return true;
        }
        return false;
      });
    });
  }
  return found;
}

FakeNode* FakeDom::find(std::string_view selector) {
  std::vector<FakeNode*> all = find_all(selector);
  return all.empty() ? nullptr : all.front();
}

}  // namespace tallisk::ui::testing
