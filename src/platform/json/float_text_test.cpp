/*
 * Checks both float forms on values around each switch between decimal and exponent notation, at
 * the largest and smallest doubles, on signed zero and on non-finite values. It also checks that
 * texts of awkward values read back unchanged through std::stod.
 */
#include "platform/json/float_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tallisk::json {
namespace {

TEST(FloatText, BothFormsAreShortestWithAFractionOrExponent) {
  struct Case {
    double value;
    std::string_view json, debug;
  } cases[] = {
      {50.0, "50.0", "50.0"},
      {12.5, "12.5", "12.5"},
      {0.0, "0.0", "0.0"},
      {-0.0, "-0.0", "-0.0"},
      {0.1, "0.1", "0.1"},
      {100.0, "100.0", "100.0"},
      {1e15, "1000000000000000.0", "1000000000000000.0"},
      {1e16, "1e16", "1e16"},
      {1.5e16, "1.5e16", "1.5e16"},
      {1e-4, "0.0001", "0.0001"},
      {1e-5, "0.00001", "1e-5"},
      {1e-6, "1e-6", "1e-6"},
      {-2.5e-7, "-2.5e-7", "-2.5e-7"},
      {1.7976931348623157e308, "1.7976931348623157e308", "1.7976931348623157e308"},
      {5e-324, "5e-324", "5e-324"},
      {std::numeric_limits<double>::infinity(), "inf", "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
      {std::nan(""), "NaN", "NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(float_json_text(c.value), c.json) << c.json;
    EXPECT_EQ(float_debug_text(c.value), c.debug) << c.debug;
  }
}

TEST(FloatText, ReadsBackToTheSameValue) {
  // Values with long shortest digits, a literal above 2^53 that rounds when read, and the smallest
  // normal double.
  for (double v :
       {0.1 + 0.2, 1.0 / 3.0, 123456.789e-300, 9007199254740993.0, 2.2250738585072014e-308}) {
    // Exact equality: the text must read back to the same value, not merely a close one.
    EXPECT_EQ(std::stod(float_json_text(v)), v);
    EXPECT_EQ(std::stod(float_debug_text(v)), v);
  }
}

}  // namespace
}  // namespace tallisk::json
