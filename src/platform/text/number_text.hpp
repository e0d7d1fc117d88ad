// Numbers written for people to read: the shortest decimal that reads back as the same value,
// never with an exponent.
#pragma once

#include <string>

namespace tallisk::text {

// A positive finite value as 0.d1d2...dn × 10^point (d1 != 0), with the fewest digits that read
// back as the same value of its own type: a float's 0.1 is "1" at point 0, not 0.100000001490....
struct ShortestDigits {
  std::string digits;
  int point = 0;
};
ShortestDigits shortest_digits(double magnitude);
ShortestDigits shortest_digits(float magnitude);

// Plain decimal without exponent, and without a fraction for whole numbers: 99, 45.5,
// 0.0000001, -1234, 1e30 with all its zeros. Zero of either sign is "0"; NaN and infinities
// are "NaN", "inf" and "-inf".
std::string shortest_plain(double value);
std::string shortest_plain(float value);

// shortest_plain with ',' between groups of three digits of the integer part, counted from the
// right; a leading '-' and the fraction stay as they are: 1234567.5f is "1,234,567.5".
std::string shortest_grouped(float value);

}  // namespace tallisk::text
