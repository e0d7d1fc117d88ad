// A tiny DOM that applies page batches as the patcher does, with the properties a user
// changes by typing (value, checked, selected) kept apart from the attributes. As on the page,
// a batch sets them last, and leaves them alone on a field the user changed by an event the
// batch does not answer yet.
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
  // The number of the last input or change event the page sent for the user's change here.
  std::uint64_t seq = 0;

  bool is_text() const { return tag.empty(); }
  const std::string* attr(std::string_view name) const;
  std::string text_content() const;
  // What the page would report as the element's value.
  std::string current_value() const;
};

// A page batch read as the patcher reads it: its serial, the last event it answers and its
// edits, with the texts it gives again by number written out.
struct PageBatch {
  std::uint64_t serial = 0;
  std::uint64_t seen = 0;
  std::vector<Edit> edits;
};
PageBatch read_batch(std::string_view batch_json);

class FakeDom {
 public:
  FakeDom();

  // Applies one batch ({"n":..,"e":[...]}); throws std::runtime_error on an edit the page
  // could not apply. Returns the batch's serial.
  std::uint64_t apply_batch(std::string_view batch_json);
  std::uint64_t apply_batch(const PageBatch& batch);

  // The next event number, now the field's: the page sends it with an input or change event.
  std::uint64_t number_event(FakeNode& field);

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
  void apply(const Edit& edit);
  void set_property(FakeNode& node, std::string_view name, const std::string* value);
  // The field whose user change the property stands for: an option's select.
  FakeNode& field_of(FakeNode& node, std::string_view name);
  // As the page does: a select put in the place of one the user chose in keeps that choice
  // when it offers it.
  static void keep_choice(const FakeNode& gone, FakeNode& fresh);

  struct Write {
    std::uint32_t id;
    std::string name;
    std::optional<std::string> value;  // none: the attribute was removed
  };

  std::map<std::uint32_t, std::unique_ptr<FakeNode>> nodes_;
  FakeNode* root_;
  std::vector<FakeNode*> stack_;
  std::vector<Write> writes_;
  std::uint64_t sent_events_ = 0;
};

}  // namespace tallisk::ui::testing
