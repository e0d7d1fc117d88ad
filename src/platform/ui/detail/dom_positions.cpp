/*
 * Finds where mounted nodes sit in the DOM. Elements and texts are their own DOM node, while
 * fragments and components are see-through, so these functions walk into children or a component's
 * rendered root. anchor_after climbs through parents to find the next DOM sibling. The diff uses
 * these to choose insert positions and to remove nodes.
 */
#include "platform/ui/detail/dom_positions.hpp"

#include <algorithm>

namespace tallisk::ui::detail {

// Skips null slots and fragments with no DOM nodes. Example: a fragment holding an empty fragment
// and then text 7 gives 7.
std::optional<std::uint32_t> first_dom(const MNode& node) {
  switch (node.kind) {
    case Node::Kind::element:
    case Node::Kind::text:
    case Node::Kind::raw_text: return node.id;
    case Node::Kind::fragment:
      for (const auto& child : node.children) {
        if (child) {
          if (auto first = first_dom(*child)) {
            return first;
          }
        }
      }
      return std::nullopt;
    case Node::Kind::component:
      return node.instance->root ? first_dom(*node.instance->root) : std::nullopt;
  }
  return std::nullopt;
}

void dom_roots(const MNode& node, std::vector<std::uint32_t>& out) {
  switch (node.kind) {
    case Node::Kind::element:
    case Node::Kind::text:
    case Node::Kind::raw_text: out.push_back(node.id); return;
    case Node::Kind::fragment:
      for (const auto& child : node.children) {
        dom_roots(*child, out);
      }
      return;
    case Node::Kind::component:
      if (node.instance->root) {
        dom_roots(*node.instance->root, out);
      }
      return;
  }
}

// The nearest element ancestor. The root element has id 0, so the result is 0 at top level.
std::uint32_t dom_parent(const MNode& node) {
  for (const MNode* at = node.parent; at != nullptr; at = at->parent) {
    if (at->kind == Node::Kind::element) {
      return at->id;
    }
  }
  return 0;
}

std::optional<std::uint32_t> anchor_after(const MNode& node) {
  const MNode* at = &node;
  while (const MNode* parent = at->parent) {
    // A component's root is not in its children list, so the search climbs to the component node
    // and looks for siblings from there.
    if (parent->kind == Node::Kind::component) {
      at = parent;
      continue;
    }
    const auto& siblings = parent->children;
    auto self = std::find_if(siblings.begin(), siblings.end(),
                             [&](const auto& s) { return s.get() == at; });
    if (self != siblings.end()) {
      for (auto next = self + 1; next != siblings.end(); ++next) {
        if (*next) {
          if (auto first = first_dom(**next)) {
            return first;
          }
        }
      }
    }
    // An element parent ends the search, because later DOM nodes lie outside it.
    if (parent->kind == Node::Kind::element) {
      return std::nullopt;
    }
    at = parent;
  }
  return std::nullopt;
}

}  // namespace tallisk::ui::detail
