// A tiny DOM that applies page batches as the patcher does, with the properties a user
// changes by typing (value, checked, selected) kept apart from the attributes.
#pragma once

#include "platform/ui/edits.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tallisk::ui::testing {

struct FakeNode {
  std::uint32_t id = 0;
  std::string tag;  // empty for a text node
  std::string text;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::set<std::string> listeners;
  FakeNode* parent = nullptr;
  std::vector<FakeNode*> children;
  std::optional<std::string> value;  // the property, once set
  bool checked = false;
  bool selected = false;

  bool is_text() const { return tag.empty(); }
  const std::string* attr(std::string_view name) const;
  std::string text_content() const;
  // What the page would report as the element's value.
  std::string current_value() const;
};

class FakeDom {
 public:
  FakeDom();

  // Applies one batch ({"n":..,"e":[...]}); throws std::runtime_error on an edit the page
  // could not apply. Returns the batch's serial.
  std::uint64_t apply_batch(std::string_view batch_json);
  void apply(const Edit& edit);

  FakeNode& root() { return *root_; }
  const FakeNode& root() const { return *root_; }
  FakeNode* node(std::uint32_t id);
  std::size_t node_count() const { return nodes_.size(); }

  // The root's children as HTML, written as the runtime writes its tree.
  std::string html() const;

  // CSS-like lookup under the root: "tag", "#id", ".class", "[attr]", "[attr=value]" and
  // ":text(Some text)" (the trimmed text content equals it) in compounds such as
  // "button.btn:text(SAVE)", separated by spaces for descendants. First match in document
  // order; with :text, the innermost one.
  FakeNode* find(std::string_view selector);
  std::vector<FakeNode*> find_all(std::string_view selector);

 private:
  FakeNode* take(std::uint32_t id);
  std::vector<FakeNode*> pop(std::uint32_t count);
  void detach(FakeNode& node);
  void forget(FakeNode& node);
  void set_property(FakeNode& node, std::string_view name, const std::string* value);

  std::map<std::uint32_t, std::unique_ptr<FakeNode>> nodes_;
  FakeNode* root_;
  std::vector<FakeNode*> stack_;
};

}  // namespace tallisk::ui::testing
