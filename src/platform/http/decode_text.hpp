// A response body as text, decoded the way browsers do: byte-order mark first, then the
// charset of Content-Type, else UTF-8.
#pragma once

#include "platform/http/message.hpp"

#include <string>

namespace tallisk::http {

// Any thread. UTF-8 out; bytes that do not decode become U+FFFD. A charset label that names no
// known encoding falls back to UTF-8.
std::string decode_text(const Response& response);

}  // namespace tallisk::http
