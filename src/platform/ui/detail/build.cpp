// Building: a render's nodes become mounted nodes (components render on the way), their
// creation is written as edits, and released nodes end their components.
#include "platform/ui/detail/tree.hpp"

#include "platform/ui/detail/fatal.hpp"

#include <utility>

namespace tallisk::ui::detail {

// Clears the dirty flag, rewinds the hook cursor so use_hook reads the hooks from position 0
// again, and bumps the generation so signal reads from earlier renders stop counting. The guard
// makes the instance both the current component and the reader, with rendering on, and puts back
// whatever was current once render returns.
Node Tree::call_render(Instance& instance) {
  instance.dirty = false;
  instance.cursor = 0;
  ++instance.generation;
  CurrentGuard guard(&instance, &instance, true);
  return instance.def->render(instance.def->props.get());
}

// Turns a render's Node into a mounted node, recursively, moving its parts out of node. Components
// are rendered here at once, so nested components are built depth-first. No edits are written;
// emit_create does that afterwards.
std::unique_ptr<MNode> Tree::build(Node&& node, MNode* parent, Instance* owner) {
  auto m = std::make_unique<MNode>();
  m->kind = node.kind_;
  m->parent = parent;
  m->owner = owner;
  m->key = std::move(node.key_);
  switch (node.kind_) {
    case Node::Kind::element:
      m->id = next_id_++;
      m->tag = node.tag_;
      m->attrs = std::move(node.attrs_);
      m->listeners = std::move(node.listeners_);
      // Only elements that have listeners are put in listening_, so find_listener can look them up
      // by id. diff_listeners and release keep the map in step.
      if (!m->listeners.empty()) {
        listening_[m->id] = m.get();
      }
      // An element's children are built the same way as a fragment's.
      [[fallthrough]];
    case Node::Kind::fragment:
      m->children.reserve(node.children_.size());
      for (Node& child : node.children_) {
        m->children.push_back(build(std::move(child), m.get(), owner));
      }
      break;
    case Node::Kind::raw_text:
      // raw_text must sit directly inside a style or script element; anywhere else, or with no
      // parent, the program stops.
      if (parent == nullptr || parent->kind != Node::Kind::element ||
          !(same_tag(parent->tag, "style") || same_tag(parent->tag, "script"))) {
        fatal("ui: raw_text is only allowed as the content of <style> or <script>");
      }
      [[fallthrough]];
    case Node::Kind::text:
      m->id = next_id_++;
      m->text = std::move(node.text_);
      break;
    case Node::Kind::component: {
      auto instance = std::make_shared<Instance>();
      // The weak self pointer lets tasks() give the executor a weak_ptr to this instance.
      instance->self = instance;
      instance->host = &host_;
      instance->parent = owner;
      instance->node = m.get();
      // Top-level components have depth 0, and each nested one is one deeper.
      instance->depth = owner != nullptr ? owner->depth + 1 : 0;
      instance->def = std::move(node.component_);
      m->instance = instance;
      // The rendered root hangs under the component node and is owned by the new instance. It is
      // not put in m->children.
      instance->root = build(call_render(*instance), m.get(), instance.get());
      break;
    }
  }
  return m;
}

// Pushes the node's top-level DOM nodes onto the sink's stack and returns how many there are.
// Example: a fragment holding a text and an element with two texts gives append_children(element,
// 2), and the fragment returns 2.
std::uint32_t Tree::emit_create(const MNode& node, EditSink& sink) const {
  switch (node.kind) {
    case Node::Kind::element: {
      sink.create_element(node.id, node.tag);
      for (const Attribute& a : node.attrs) {
        sink.set_attribute(node.id, a.name, a.value);
      }
      for (const Listener& l : node.listeners) {
        sink.add_listener(node.id, l.name);
      }
      std::uint32_t count = 0;
      for (const auto& child : node.children) {
        count += emit_create(*child, sink);
      }
      // Empty elements write no append.
      if (count > 0) {
        sink.append_children(node.id, count);
      }
      return 1;
    }
    case Node::Kind::text:
    case Node::Kind::raw_text: sink.create_text(node.id, node.text); return 1;
    case Node::Kind::fragment: {
      std::uint32_t count = 0;
      for (const auto& child : node.children) {
        count += emit_create(*child, sink);
      }
      return count;
    }
    case Node::Kind::component:
      return node.instance->root ? emit_create(*node.instance->root, sink) : 0;
  }
  // Reached only by a kind value outside the enumerators.
  return 0;
}

// Writes no edits. It unregisters listeners, descends into children (skipping null slots), and
// ends each component only after its subtree.
void Tree::release(MNode& node) {
  switch (node.kind) {
    case Node::Kind::element:
      if (!node.listeners.empty()) {
        listening_.erase(node.id);
      }
      [[fallthrough]];
    case Node::Kind::fragment:
      for (auto& child : node.children) {
        if (child) {
          release(*child);
        }
      }
      return;
    case Node::Kind::text:
    case Node::Kind::raw_text: return;
    case Node::Kind::component: {
      Instance& instance = *node.instance;
      if (instance.root) {
        release(*instance.root);
      }
      // Children first, then the component: its tasks stop at the await where they stand.
      instance.mounted = false;
      if (instance.scope) {
        instance.scope->cancel();
      }
      instance.hooks.clear();
      instance.contexts.clear();
      return;
    }
  }
}

}  // namespace tallisk::ui::detail
