// The mounted tree under the root element #main (id 0): builds components, diffs each new
// render against the last one and writes the DOM edits to the current sink.
#pragma once

#include "platform/ui/detail/instance.hpp"
#include "platform/ui/edits.hpp"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace tallisk::ui::detail {

class Tree {
 public:
  explicit Tree(Host& host);
  // Removes everything without edits: instances end and their tasks are cancelled.
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  void set_sink(EditSink& sink) { sink_ = &sink; }

  // Places the node (usually the root component) as the content of #main.
  void mount(Node content);
  // Renders a dirty component again and writes the difference.
  void rerender(Instance& instance);
  // Writes the whole current tree from scratch (reset, then every node with its id).
  void replay(EditSink& sink) const;

  // The listener of an element, with the component that owns it.
  const Listener* find_listener(std::uint32_t element, std::string_view event,
                                Instance** owner) const;
  // A context provided anywhere in the tree, for tests: depth-first, first found.
  const std::shared_ptr<void>* find_context(std::type_index type) const;

  const MNode& root() const { return root_; }
  std::string html() const;

 private:
  std::unique_ptr<MNode> build(Node&& node, MNode* parent, Instance* owner);
  Node call_render(Instance& instance);
  // Writes the creation of the node; its DOM roots end up on the stack. Returns their number.
  std::uint32_t emit_create(const MNode& node, EditSink& sink) const;

  void diff(std::unique_ptr<MNode>& slot, Node&& node);
  void replace(std::unique_ptr<MNode>& slot, Node&& node);
  void diff_attributes(MNode& old, std::vector<Attribute>&& attrs);
  void diff_listeners(MNode& old, std::vector<Listener>&& listeners);
  void diff_children(MNode& parent, Children&& children);
  void diff_keyed(MNode& parent, Children&& children);

  // Inserts the `count` nodes on the stack at the end of `list` (an element or fragment).
  void insert_at_end(const MNode& list, std::uint32_t count);
  // Inserts them before the anchor, or at the end of `list` if none.
  void insert(std::optional<std::uint32_t> anchor, const MNode& list, std::uint32_t count);
  void remove(std::unique_ptr<MNode>& node);
  void release(MNode& node);

  Host& host_;
  EditSink* sink_;
  NullSink null_;
  MNode root_;
  std::uint32_t next_id_ = 1;
  std::unordered_map<std::uint32_t, MNode*> listening_;
};

// Tags are string literals, so the same pointer is the usual match.
inline bool same_tag(const char* a, const char* b) { return a == b || std::strcmp(a, b) == 0; }

}  // namespace tallisk::ui::detail
