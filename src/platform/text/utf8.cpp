/*
 * decode is the one strict decoder. is_valid_utf8 skips ASCII runs and calls decode for the rest.
 * next_code_point turns decode's failures into U+FFFD one byte at a time, and utf8_lossy rebuilds
 * text from it with append_utf8. utf8_prefix_length looks at bytes alone and backs up over
 * continuation bytes.
 */
#include "platform/text/utf8.hpp"

namespace tallisk::text {
namespace {

// Length of the sequence starting at bytes[pos] and its code point, or 0 when invalid.
std::size_t decode(std::string_view bytes, std::size_t pos, char32_t& cp) {
  // bytes[pos] is read unchecked, so callers must keep pos below the size, as every loop here
  // does.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len;
  char32_t min;
  // C0 and C1 could only start overlong two-byte forms, and F5 to FF would go past U+10FFFF, so
  // these leads fall to the invalid branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input is invalid, and this check keeps the loop below
  // from reading past the end.
  if (pos + len > bytes.size()) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // min rejects overlong forms: E0 80 80 decodes to 0, below 0x800. F4 90 80 80 gives 0x110000,
  // which is too high.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Runs of ASCII are the common case.
    while (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) < 0x80) ++pos;
    if (pos == bytes.size()) break;
    char32_t cp;
    const std::size_t len = decode(bytes, pos, cp);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

char32_t next_code_point(std::string_view bytes, std::size_t& pos) {
  char32_t cp;
  const std::size_t len = decode(bytes, pos, cp);
  if (len == 0) {
    // Advancing only one byte means each stray continuation byte after a bad lead gets its own
    // U+FFFD.
    ++pos;
    return 0xFFFD;
  }
  pos += len;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string utf8_lossy(std::string_view bytes) {
  // Valid input is copied whole, with no per-code-point rebuild.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) append_utf8(text, next_code_point(bytes, pos));
  return text;
}

std::size_t utf8_prefix_length(std::string_view bytes, std::size_t limit) {
  // Checking the size first keeps bytes[limit] below within range.
  if (bytes.size() <= limit) return bytes.size();
  // A byte 10xxxxxx continues the character before it.
  std::size_t kept = limit;
  while (kept > 0 && (static_cast<unsigned char>(bytes[kept]) & 0xC0) == 0x80) --kept;
  return kept;
}

}  // namespace tallisk::text
