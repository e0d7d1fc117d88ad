/*
 * Writes doubles as the shortest round-trip digits from text::shortest_digits, laid out in one of
 * two forms. signed_text handles NaN, the infinities, zero and the sign, then passes the digits of
 * the magnitude to a layout chooser. The two public functions differ only in the range of
 * decimal-point positions that get decimal notation rather than an exponent.
 */
#include "platform/json/float_text.hpp"

#include "platform/text/number_text.hpp"

#include <cmath>

namespace tallisk::json {
namespace {

using text::ShortestDigits;

// One leading digit, the remaining digits after a point, then the exponent point - 1. For example,
// digits "15" with point 17 give "1.5e16".
std::string exponent_form(const ShortestDigits& d) {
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
std::string decimal_form(const ShortestDigits& d) {
  const int n = static_cast<int>(d.digits.size());
  // The value is below 1. For example, digits "1" with point -3 give "0." + "000" + "1" =
  // "0.0001".
  if (d.point <= 0) return "0." + std::string(static_cast<std::size_t>(-d.point), '0') + d.digits;
  // Whole values pad with zeros up to the point and then add ".0". For example, "5" with point 2
  // gives "50.0".
  if (d.point >= n)
    return d.digits + std::string(static_cast<std::size_t>(d.point - n), '0') + ".0";
  // The point falls inside the digits. For example, "125" with point 2 gives "12.5".
  return d.digits.substr(0, static_cast<std::size_t>(d.point)) + "." +
         d.digits.substr(static_cast<std::size_t>(d.point));
}

template <class Form>
std::string signed_text(double value, Form form) {
  if (std::isnan(value)) return "NaN";
  std::string sign = std::signbit(value) ? "-" : "";
  if (std::isinf(value)) return sign + "inf";
  // value == 0 is also true for -0.0, and signbit supplies the minus, so -0.0 prints as "-0.0".
  if (value == 0) return sign + "0.0";
  return sign + form(text::shortest_digits(std::fabs(value)));
}

}  // namespace

std::string float_json_text(double value) {
  return signed_text(value, [](const ShortestDigits& d) {
    // Point -4 is the lowest that stays decimal: 1e-5 gives "0.00001". 1e-6 has point -5 and takes
    // the exponent form.
    return d.point > -5 && d.point <= 16 ? decimal_form(d) : exponent_form(d);
  });
}

std::string float_debug_text(double value) {
  return signed_text(value, [](const ShortestDigits& d) {
    // 1e-4 <= x < 1e16 in terms of the leading digit's position.
    return d.point >= -3 && d.point <= 16 ? decimal_form(d) : exponent_form(d);
  });
}

}  // namespace tallisk::json
