// The mounted tree as HTML text, as the page would show it.
#pragma once

#include "platform/ui/detail/instance.hpp"

#include <string>
#include <string_view>

namespace tallisk::ui::detail {

void append_html(const MNode& node, std::string& out);
// Elements written without content or end tag (<input>, <br>, ...).
bool is_void_element(std::string_view tag);

}  // namespace tallisk::ui::detail
