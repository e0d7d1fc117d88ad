// Escaping of texts for the places the program pastes them into.
#pragma once

#include <string>
#include <string_view>

namespace tallisk::text {

// For HTML text and attribute values: & < > " ' become entities.
std::string escape_html(std::string_view text);

}  // namespace tallisk::text
