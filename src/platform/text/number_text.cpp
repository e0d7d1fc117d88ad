/*
 * Writes floats and doubles as plain decimal text. digits_of takes the shortest round-trip digits
 * and exponent from to_chars' scientific form. plain places the decimal point among those digits,
 * padding with zeros, and shortest_grouped adds commas to plain's result. The float overloads use
 * float digits throughout.
 */
#include "platform/text/number_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace tallisk::text {
namespace {

// to_chars' scientific form holds exactly the shortest round-trip digits; the plain forms are
// laid out from them, since fixed form would print the value's exact, longer expansion.
template <class Float>
ShortestDigits digits_of(Float magnitude) {
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  (void)ec;  // 64 bytes always hold a double in scientific form
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = text.find('e');
  ShortestDigits d;
  for (char c : text.substr(0, e)) {
    if (c != '.') d.digits += c;
  }
  // The scientific exponent is for d.ddd; adding one gives 0.ddd. For 45.5, "4.55e+01" yields
  // digits "455" and point 2.
  d.point = std::atoi(std::string(text.substr(e + 1)).c_str()) + 1;
  return d;
}

template <class Float>
std::string plain(Float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // -0.0 also compares equal to 0, so neither zero gets a sign.
  if (value == 0) return "0";
  const ShortestDigits d = digits_of(std::fabs(value));
  const std::string sign = value < 0 ? "-" : "";
  const int count = static_cast<int>(d.digits.size());
  // Take 1e-7: "1e-07" gives digits "1" and point -6, so six zeros follow "0." for "0.0000001".
  if (d.point <= 0)
    return sign + "0." + std::string(static_cast<std::size_t>(-d.point), '0') + d.digits;
  // Take 1e21: digits "1" and point 22 pad 21 zeros, so no exponent appears.
  if (d.point >= count)
    return sign + d.digits + std::string(static_cast<std::size_t>(d.point - count), '0');
  // The point falls inside the digits: "455" split at 2 gives "45.5".
  return sign + d.digits.substr(0, static_cast<std::size_t>(d.point)) + "." +
         d.digits.substr(static_cast<std::size_t>(d.point));
}

}  // namespace

ShortestDigits shortest_digits(double magnitude) { return digits_of(magnitude); }
ShortestDigits shortest_digits(float magnitude) { return digits_of(magnitude); }

std::string shortest_plain(double value) { return plain(value); }
std::string shortest_plain(float value) { return plain(value); }

std::string shortest_grouped(float value) {
  const std::string text = shortest_plain(value);
  const std::size_t sign = text.starts_with('-') ? 1 : 0;
  // Without a '.', find returns npos and min caps it at the size, so the whole text is the integer
  // part.
  const std::size_t end = std::min(text.find('.'), text.size());
  std::string out = text.substr(0, sign);
  for (std::size_t i = sign; i < end; ++i) {
    // A comma goes before a digit when the digits from it to the end number a multiple of three.
    // For "1234", i=1 leaves 3, giving "1,234".
    if (i > sign && (end - i) % 3 == 0) out += ',';
    out += text[i];
  }
  out += text.substr(end);
  return out;
}

}  // namespace tallisk::text
