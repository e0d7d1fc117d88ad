// Where a mounted node's DOM nodes are: fragments and components have none of their own, so
// their place is that of the DOM nodes they hold.
#pragma once

#include "platform/ui/detail/instance.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace tallisk::ui::detail {

// The node's first DOM node, if it has any.
std::optional<std::uint32_t> first_dom(const MNode& node);
// Its top-level DOM nodes, in order, appended to out.
void dom_roots(const MNode& node, std::vector<std::uint32_t>& out);
// The element its DOM nodes sit in (0: #main).
std::uint32_t dom_parent(const MNode& node);
// The first DOM node after it among its DOM siblings, if any.
std::optional<std::uint32_t> anchor_after(const MNode& node);

}  // namespace tallisk::ui::detail
