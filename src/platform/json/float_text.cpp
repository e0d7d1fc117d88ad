#include "platform/json/float_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace tallisk::json {
namespace {

// value = 0.d1d2...dn × 10^point, with d1 != 0: the shortest digits that read back exactly.
struct Decimal {
  std::string digits;
  int point = 0;
};

Decimal shortest_decimal(double magnitude) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  (void)ec;  // 64 bytes always hold a double in scientific form
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  std::size_t e = text.find('e');
  Decimal d;
  for (char c : text.substr(0, e)) {
    if (c != '.') d.digits += c;
  }
  d.point = std::atoi(std::string(text.substr(e + 1)).c_str()) + 1;
  return d;
}

std::string exponent_form(const Decimal& d) {
  std::string out(1, d.digits[0]);
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  out += 'e';
  out += std::to_string(d.point - 1);
  return out;
}

// Decimal notation with at least one digit after the point.
std::string decimal_form(const Decimal& d) {
  const int n = static_cast<int>(d.digits.size());
  if (d.point <= 0) return "0." + std::string(static_cast<std::size_t>(-d.point), '0') + d.digits;
  if (d.point >= n) return d.digits + std::string(static_cast<std::size_t>(d.point - n), '0') + ".0";
  return d.digits.substr(0, static_cast<std::size_t>(d.point)) + "." +
         d.digits.substr(static_cast<std::size_t>(d.point));
}

template <class Form>
std::string signed_text(double value, Form form) {
  if (std::isnan(value)) return "NaN";
  std::string sign = std::signbit(value) ? "-" : "";
  if (std::isinf(value)) return sign + "inf";
  if (value == 0) return sign + "0.0";
  return sign + form(shortest_decimal(std::fabs(value)));
}

}  // namespace

std::string float_json_text(double value) {
  return signed_text(value, [](const Decimal& d) {
    return d.point > -5 && d.point <= 16 ? decimal_form(d) : exponent_form(d);
  });
}

std::string float_debug_text(double value) {
  return signed_text(value, [](const Decimal& d) {
    // 1e-4 <= x < 1e16 in terms of the leading digit's position.
    return d.point >= -3 && d.point <= 16 ? decimal_form(d) : exponent_form(d);
  });
}

}  // namespace tallisk::json
