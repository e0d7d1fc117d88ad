// Hexadecimal digits: read in either case, as in %xx escapes, \u escapes and key texts; written
// in lower case, as in \u00xx escapes and random ids, and in upper case in %XX escapes.
#pragma once

#include <cstdint>
#include <string>

namespace tallisk::text {

// 0 to 15 for '0'-'9', 'a'-'f' and 'A'-'F'; -1 for every other byte.
constexpr int hex_digit_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The lower-case digit of the value's lowest four bits.
constexpr char hex_digit(unsigned value) noexcept { return "0123456789abcdef"[value & 0xF]; }

// The upper-case digit of the value's lowest four bits.
constexpr char upper_hex_digit(unsigned value) noexcept { return "0123456789ABCDEF"[value & 0xF]; }

// Two lower-case digits, the high half first.
inline void append_hex_byte(std::string& out, std::uint8_t byte) {
  out += hex_digit(byte >> 4U);
  out += hex_digit(byte);
}

}  // namespace tallisk::text
