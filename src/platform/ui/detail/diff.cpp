// The diff of a new render against the mounted one, node by node; lists without keys are
// matched by position.
#include "platform/ui/detail/dom_positions.hpp"
#include "platform/ui/detail/tree.hpp"

#include <algorithm>
#include <utility>

namespace tallisk::ui::detail {
namespace {

// Two null props count as equal, and one null as unequal. The same pointer matches before the
// virtual equals is called.
bool props_equal(const std::shared_ptr<const PropsBase>& a,
                 const std::shared_ptr<const PropsBase>& b) {
  if (!a || !b) {
    return !a && !b;
  }
  return a == b || a->equals(*b);
}

}  // namespace

// A node of the same kind and key, with the same tag (for elements) or the same component type
// (for components), is updated in place. Anything else is built anew through replace.
void Tree::diff(std::unique_ptr<MNode>& slot, Node&& node) {
  MNode& old = *slot;
  const bool same =
      old.kind == node.kind_ && old.key == node.key_ &&
      (old.kind != Node::Kind::element || same_tag(old.tag, node.tag_)) &&
      (old.kind != Node::Kind::component || old.instance->def->type == node.component_->type);
  if (!same) {
    replace(slot, std::move(node));
    return;
  }
  switch (old.kind) {
    case Node::Kind::element:
      diff_attributes(old, std::move(node.attrs_));
      diff_listeners(old, std::move(node.listeners_));
      diff_children(old, std::move(node.children_));
      return;
    case Node::Kind::text:
    case Node::Kind::raw_text:
      if (old.text != node.text_) {
        sink_->set_text(old.id, node.text_);
        old.text = std::move(node.text_);
      }
      return;
    case Node::Kind::fragment: diff_children(old, std::move(node.children_)); return;
    case Node::Kind::component: {
      Instance& instance = *old.instance;
      // When props are equal, the old def is kept. A clean component with equal props is not
      // rendered again, and its whole subtree stays untouched.
      const bool changed = !props_equal(instance.def->props, node.component_->props);
      if (changed) {
        instance.def = std::move(node.component_);
      }
      if (changed || instance.dirty) {
        rerender(instance);
      }
      return;
    }
  }
}

// The old DOM roots are collected before anything changes. The first old root is swapped for all
// the new ones and the rest are removed. Example: old roots 5 and 6 with one new element give
// replace_with(5, 1) and then remove(6).
void Tree::replace(std::unique_ptr<MNode>& slot, Node&& node) {
  std::vector<std::uint32_t> old_roots;
  dom_roots(*slot, old_roots);
  auto fresh = build(std::move(node), slot->parent, slot->owner);
  const std::uint32_t count = emit_create(*fresh, *sink_);
  if (!old_roots.empty()) {
    if (count > 0) {
      sink_->replace_with(old_roots.front(), count);
    } else {
      sink_->remove(old_roots.front());
    }
    for (std::size_t i = 1; i < old_roots.size(); ++i) {
      sink_->remove(old_roots[i]);
    }
  } else if (count > 0) {
    // The old node has no DOM nodes, so the new ones go where it stands. anchor_after must run
    // while the slot is still linked into the tree.
    if (auto anchor = anchor_after(*slot)) {
      sink_->insert_before(*anchor, count);
    } else {
      sink_->append_children(dom_parent(*slot), count);
    }
  }
  // Release and swap come last, after every position lookup that needs the old node.
  release(*slot);
  slot = std::move(fresh);
}

// When the names match position by position, only the changed values are written. Otherwise
// attributes are matched by name: new or changed ones are set and missing ones removed. Either way
// the new list is stored.
void Tree::diff_attributes(MNode& old, std::vector<Attribute>&& attrs) {
  auto& current = old.attrs;
  const bool same_names =
      current.size() == attrs.size() &&
      std::equal(current.begin(), current.end(), attrs.begin(),
                 [](const Attribute& a, const Attribute& b) { return a.name == b.name; });
  if (same_names) {
    for (std::size_t i = 0; i < attrs.size(); ++i) {
      if (current[i].value != attrs[i].value) {
        sink_->set_attribute(old.id, attrs[i].name, attrs[i].value);
      }
    }
  } else {
    for (const Attribute& a : attrs) {
      auto was = std::find_if(current.begin(), current.end(),
                              [&](const Attribute& c) { return c.name == a.name; });
      if (was == current.end() || was->value != a.value) {
        sink_->set_attribute(old.id, a.name, a.value);
      }
    }
    for (const Attribute& c : current) {
      if (std::none_of(attrs.begin(), attrs.end(),
                       [&](const Attribute& a) { return a.name == c.name; })) {
        sink_->remove_attribute(old.id, c.name);
      }
    }
  }
  current = std::move(attrs);
}

// Only the listener names reach the sink. The stored list is always replaced, and listening_
// changes only when the list goes from empty to non-empty or back.
void Tree::diff_listeners(MNode& old, std::vector<Listener>&& listeners) {
  if (old.listeners.empty() && listeners.empty()) {
    return;
  }
  auto has = [](const std::vector<Listener>& in, const std::string& name) {
    return std::any_of(in.begin(), in.end(), [&](const Listener& l) { return l.name == name; });
  };
  for (const Listener& l : listeners) {
    if (!has(old.listeners, l.name)) {
      sink_->add_listener(old.id, l.name);
    }
  }
  for (const Listener& l : old.listeners) {
    if (!has(listeners, l.name)) {
      sink_->remove_listener(old.id, l.name);
    }
  }
  // The handlers always take the latest render's closures.
  const bool was_listening = !old.listeners.empty();
  old.listeners = std::move(listeners);
  if (was_listening && old.listeners.empty()) {
    listening_.erase(old.id);
  } else if (!was_listening && !old.listeners.empty()) {
    listening_[old.id] = &old;
  }
}

void Tree::diff_children(MNode& parent, Children&& children) {
  auto& olds = parent.children;
  if (olds.empty() && children.empty()) {
    return;
  }
  auto keyed = [](const auto& list, auto key_of) {
    return std::all_of(list.begin(), list.end(), [&](const auto& n) { return !key_of(n).empty(); });
  };
  // The keyed path is taken only when both lists are non-empty and every child on both sides has a
  // non-empty key. Mixed or partly keyed lists are matched by position.
  if (!olds.empty() && !children.empty() &&
      keyed(olds, [](const std::unique_ptr<MNode>& n) -> const std::string& { return n->key; }) &&
      keyed(children, [](const Node& n) -> const std::string& { return n.key(); })) {
    diff_keyed(parent, std::move(children));
    return;
  }
  const std::size_t common = std::min(olds.size(), children.size());
  // Example: with 3 old and 5 new children, positions 0–2 are diffed and 3–4 are built and
  // inserted together at the end. With 5 old and 2 new, positions 4 and 3 are removed.
  for (std::size_t i = 0; i < common; ++i) {
    diff(olds[i], std::move(children[i]));
  }
  if (children.size() > olds.size()) {
    std::uint32_t count = 0;
    for (std::size_t i = olds.size(); i < children.size(); ++i) {
      auto fresh = build(std::move(children[i]), &parent, parent.owner);
      count += emit_create(*fresh, *sink_);
      olds.push_back(std::move(fresh));
    }
    if (count > 0) {
      insert_at_end(parent, count);
    }
  } else {
    // Goes from the back. remove leaves null slots, and resize then drops them.
    for (std::size_t i = olds.size(); i-- > children.size();) {
      remove(olds[i]);
    }
    olds.resize(children.size());
  }
}

// In an element, new nodes are appended to it directly. A fragment's end is just before the next
// DOM node after it, or else the end of its nearest element ancestor.
void Tree::insert_at_end(const MNode& list, std::uint32_t count) {
  if (list.kind == Node::Kind::element) {
    sink_->append_children(list.id, count);
  } else if (auto anchor = anchor_after(list)) {
    sink_->insert_before(*anchor, count);
  } else {
    sink_->append_children(dom_parent(list), count);
  }
}

void Tree::insert(std::optional<std::uint32_t> anchor, const MNode& list, std::uint32_t count) {
  if (anchor) {
    sink_->insert_before(*anchor, count);
  } else {
    insert_at_end(list, count);
  }
}

// Removes each top-level DOM node, ends the subtree, and leaves the slot null. The caller must
// drop that slot from its list.
void Tree::remove(std::unique_ptr<MNode>& node) {
  std::vector<std::uint32_t> roots;
  dom_roots(*node, roots);
  for (std::uint32_t id : roots) {
    sink_->remove(id);
  }
  release(*node);
  node.reset();
}

}  // namespace tallisk::ui::detail
