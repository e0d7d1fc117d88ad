/*
 * Owns the root element (id 0) and the nodes mounted under it. mount builds and writes new
 * content, rerender diffs a component's new render, replay writes the whole tree to another sink,
 * and find_listener routes events by element id. Edits go to a null sink until set_sink is called.
 * Destruction ends every component without writing edits.
 */
#include "platform/ui/detail/tree.hpp"

#include <utility>

namespace tallisk::ui::detail {

// Ids handed out start at 1, since 0 is the root.
Tree::Tree(Host& host) : host_(host), sink_(&null_) {
  root_.kind = Node::Kind::element;
  root_.tag = "div";
  root_.id = 0;
}

Tree::~Tree() {
  for (auto& child : root_.children) {
    release(*child);
  }
}

// Each call appends another child after the earlier ones.
void Tree::mount(Node content) {
  auto node = build(std::move(content), &root_, nullptr);
  const std::uint32_t count = emit_create(*node, *sink_);
  if (count > 0) {
    sink_->append_children(root_.id, count);
  }
  root_.children.push_back(std::move(node));
}

void Tree::rerender(Instance& instance) {
  if (!instance.mounted) {
    return;
  }
  // diff may replace the instance's root outright.
  diff(instance.root, call_render(instance));
}

// Reuses the existing ids, so the sink rebuilds the same ids the tree already holds.
void Tree::replay(EditSink& sink) const {
  sink.reset();
  std::uint32_t count = 0;
  for (const auto& child : root_.children) {
    count += emit_create(*child, sink);
  }
  if (count > 0) {
    sink.append_children(root_.id, count);
  }
}

// owner is written only when a listener is found; the first listener with a matching name is
// returned.
const Listener* Tree::find_listener(std::uint32_t element, std::string_view event,
                                    Instance** owner) const {
  auto found = listening_.find(element);
  if (found == listening_.end()) {
    return nullptr;
  }
  for (const Listener& listener : found->second->listeners) {
    if (listener.name == event) {
      *owner = found->second->owner;
      return &listener;
    }
  }
  return nullptr;
}

namespace {

// Depth-first search. A component's own contexts are checked before its rendered subtree, and
// children in their order.
const std::shared_ptr<void>* find_context_in(const MNode& node, std::type_index type) {
  if (node.kind == Node::Kind::component) {
    for (const auto& [provided, value] : node.instance->contexts) {
      if (provided == type) {
        return &value;
      }
    }
    return node.instance->root ? find_context_in(*node.instance->root, type) : nullptr;
  }
  for (const auto& child : node.children) {
    if (const auto* found = find_context_in(*child, type)) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace

const std::shared_ptr<void>* Tree::find_context(std::type_index type) const {
  return find_context_in(root_, type);
}

}  // namespace tallisk::ui::detail
