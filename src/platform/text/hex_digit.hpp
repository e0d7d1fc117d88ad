// Reading hexadecimal digits, either case, as in %xx escapes, \u escapes and key texts.
#pragma once

namespace tallisk::text {

// 0 to 15 for '0'-'9', 'a'-'f' and 'A'-'F'; -1 for every other byte.
constexpr int hex_digit_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace tallisk::text
