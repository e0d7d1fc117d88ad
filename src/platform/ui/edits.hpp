// The DOM edits a render produces: a flat list of stack-machine operations, written through
// one sink with three implementations (the page batch, a recording for tests, nothing).
//
// The page keeps nodes by id (0 is the root element #main) and a stack of nodes:
//   create_element / create_text   make a node with the id and push it
//   push_root                      push an existing node (to move it)
//   append_children(id, n)         pop n nodes, append them to node id, in order
//   insert_before(id, n)           pop n nodes, insert them before node id, in order
//   replace_with(id, n)            pop n nodes, put them where node id is; node id is gone
//   remove(id)                     node id and its subtree are gone
//   set_attribute / remove_attribute / set_text / add_listener / remove_listener
//   reset                          the root's children and every other node are gone
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tallisk::ui {

enum class Op : std::uint8_t {
  create_element = 0,
  create_text = 1,
  set_attribute = 2,
  remove_attribute = 3,
  set_text = 4,
  append_children = 5,
  insert_before = 6,
  replace_with = 7,
  remove = 8,
  add_listener = 9,
  remove_listener = 10,
  push_root = 11,
  reset = 12,
};

class EditSink {
 public:
  virtual ~EditSink() = default;
  virtual void create_element(std::uint32_t id, std::string_view tag) = 0;
  virtual void create_text(std::uint32_t id, std::string_view text) = 0;
  virtual void set_attribute(std::uint32_t id, std::string_view name, std::string_view value) = 0;
  virtual void remove_attribute(std::uint32_t id, std::string_view name) = 0;
  virtual void set_text(std::uint32_t id, std::string_view text) = 0;
  virtual void append_children(std::uint32_t parent, std::uint32_t count) = 0;
  virtual void insert_before(std::uint32_t anchor, std::uint32_t count) = 0;
  virtual void replace_with(std::uint32_t id, std::uint32_t count) = 0;
  virtual void remove(std::uint32_t id) = 0;
  virtual void add_listener(std::uint32_t id, std::string_view event) = 0;
  virtual void remove_listener(std::uint32_t id, std::string_view event) = 0;
  virtual void push_root(std::uint32_t id) = 0;
  virtual void reset() = 0;
};

class NullSink final : public EditSink {
 public:
  void create_element(std::uint32_t, std::string_view) override {}
  void create_text(std::uint32_t, std::string_view) override {}
  void set_attribute(std::uint32_t, std::string_view, std::string_view) override {}
  void remove_attribute(std::uint32_t, std::string_view) override {}
  void set_text(std::uint32_t, std::string_view) override {}
  void append_children(std::uint32_t, std::uint32_t) override {}
  void insert_before(std::uint32_t, std::uint32_t) override {}
  void replace_with(std::uint32_t, std::uint32_t) override {}
  void remove(std::uint32_t) override {}
  void add_listener(std::uint32_t, std::string_view) override {}
  void remove_listener(std::uint32_t, std::string_view) override {}
  void push_root(std::uint32_t) override {}
  void reset() override {}
};

// One recorded edit: `text` is the tag, text, attribute or event name; `value` the attribute
// value; `count` the number of popped nodes.
struct Edit {
  Op op;
  std::uint32_t id = 0;
  std::string text;
  std::string value;
  std::uint32_t count = 0;
  bool operator==(const Edit&) const = default;
};

std::string debug_text(const Edit& edit);

class RecordingSink final : public EditSink {
 public:
  void create_element(std::uint32_t id, std::string_view tag) override;
  void create_text(std::uint32_t id, std::string_view text) override;
  void set_attribute(std::uint32_t id, std::string_view name, std::string_view value) override;
  void remove_attribute(std::uint32_t id, std::string_view name) override;
  void set_text(std::uint32_t id, std::string_view text) override;
  void append_children(std::uint32_t parent, std::uint32_t count) override;
  void insert_before(std::uint32_t anchor, std::uint32_t count) override;
  void replace_with(std::uint32_t id, std::uint32_t count) override;
  void remove(std::uint32_t id) override;
  void add_listener(std::uint32_t id, std::string_view event) override;
  void remove_listener(std::uint32_t id, std::string_view event) override;
  void push_root(std::uint32_t id) override;
  void reset() override;

  std::vector<Edit> edits;
};

// The page batch: each edit as a compact JSON array [op, id, ...]. A text field (tag, text,
// attribute name or value, event name) that the batch has already given comes again as a number:
// its place among the batch's texts in the order they first came, from 0. The finished batch is
// {"n":serial,"e":[...],"seen":seq}, a valid JavaScript expression (U+2028 and U+2029
// escaped); seq is the last input or change event the edits answer.
class BatchSink final : public EditSink {
 public:
  void create_element(std::uint32_t id, std::string_view tag) override;
  void create_text(std::uint32_t id, std::string_view text) override;
  void set_attribute(std::uint32_t id, std::string_view name, std::string_view value) override;
  void remove_attribute(std::uint32_t id, std::string_view name) override;
  void set_text(std::uint32_t id, std::string_view text) override;
  void append_children(std::uint32_t parent, std::uint32_t count) override;
  void insert_before(std::uint32_t anchor, std::uint32_t count) override;
  void replace_with(std::uint32_t id, std::uint32_t count) override;
  void remove(std::uint32_t id) override;
  void add_listener(std::uint32_t id, std::string_view event) override;
  void remove_listener(std::uint32_t id, std::string_view event) override;
  void push_root(std::uint32_t id) override;
  void reset() override;

  bool empty() const { return edits_.empty(); }
  // The batch so far, and a fresh start.
  std::string take(std::uint64_t serial, std::uint64_t seen);
  void clear();

 private:
  // One edit: [op,id,fields...] (reset has no id).
  template <class... Fields>
  void write(Op op, std::uint32_t id, Fields... fields) {
    open(op, id);
    (field(fields), ...);
    edits_ += ']';
  }
  void open(Op op, std::uint32_t id);
  void field(std::string_view s);
  void field(std::uint32_t n);
  void number(std::uint32_t n);

  // Hashed as views, so that a text already given is found without a copy.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };

  std::string edits_;
  // The texts given so far, by their number.
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> texts_;
};

}  // namespace tallisk::ui
