// UTF-8 checks, decoding and encoding: the JSON reader, the escaping rules and file names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallisk::text {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// Decodes the code point at bytes[pos] and advances pos; an invalid sequence gives U+FFFD and
// advances by one byte.
char32_t next_code_point(std::string_view bytes, std::size_t& pos);

void append_utf8(std::string& out, char32_t code_point);

// The bytes as valid UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The length of the longest start of the bytes that is at most `limit` bytes long and does not
// end inside a character: where a name too long for a file name is cut.
std::size_t utf8_prefix_length(std::string_view bytes, std::size_t limit);

}  // namespace tallisk::text
