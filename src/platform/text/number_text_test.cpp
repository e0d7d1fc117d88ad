/*
 * Tests shortest_plain on ordinary, tiny, huge, zero, infinite and NaN doubles. Checks that a
 * float keeps its own shorter digits and that double output reads back to the same value. Tests
 * shortest_grouped's comma placement with signs and fractions.
 */
#include "platform/text/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace tallisk::text {
namespace {

TEST(ShortestPlain, ShortestDigitsWithoutExponentOrWholeFraction) {
  const struct {
    double value;
    const char* shown;
  } cases[] = {
      {99.0, "99"},
      {45.5, "45.5"},
      {0.0, "0"},
      {-0.0, "0"},
      {100.0, "100"},
      {-12.25, "-12.25"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-7, "0.0000001"},
      {1e21, "1000000000000000000000"},
      {1.5e16, "15000000000000000"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortest_plain(c.value), c.shown) << c.shown;
  }
}

TEST(ShortestPlain, AFloatIsWrittenWithAFloatsDigits) {
  EXPECT_EQ(shortest_plain(0.1f), "0.1");
  // The same value, widened to double, needs double's digits to read back, so its text is longer.
  EXPECT_EQ(shortest_plain(static_cast<double>(0.1f)), "0.10000000149011612");
  for (double v : {0.1 + 0.2, 1.0 / 3.0, 9007199254740993.0, 123.456e-30}) {
    // Reading the text back with stod and comparing equal shows the digits are enough. This
    // includes a literal too large to be held exactly and a tiny value written far from its
    // exponent.
    EXPECT_EQ(std::stod(shortest_plain(v)), v);
  }
}

struct GroupedCase {
  float value;
  const char* shown;
};

TEST(ShortestGrouped, ShortestTextGroupedInThreesWithSignAndFractionKept) {
  const GroupedCase cases[] = {
      {0.0f, "0"},
      {-0.0f, "0"},
      {5.0f, "5"},
      {999.0f, "999"},
      {1000.0f, "1,000"},
      {1234.0f, "1,234"},
      {12345.0f, "12,345"},
      {-1234.0f, "-1,234"},
      {-123.0f, "-123"},
      {-1234567.0f, "-1,234,567"},
      {2.5f, "2.5"},
      {12.5f, "12.5"},
      {1234.5f, "1,234.5"},
      {-1234.25f, "-1,234.25"},
      {0.1f, "0.1"},
      {-0.5f, "-0.5"},
      {0.0000001f, "0.0000001"},
      {123456.7f, "123,456.7"},
      {1500.0f, "1,500"},
      {1e9f, "1,000,000,000"},
      // The shortest digits, not the float's exact value (1000000015047466219876688855040).
      {1e30f, "1,000,000,000,000,000,000,000,000,000,000"},
  };
  for (const GroupedCase& c : cases) {
    EXPECT_EQ(shortest_grouped(c.value), c.shown) << "value " << c.value;
  }
}

TEST(ShortestGrouped, AnIntegerBeyondFloatPrecisionShowsTheNearestFloat) {
  // As the credits poller converts the service's 32-bit integer.
  EXPECT_EQ(shortest_grouped(static_cast<float>(std::int32_t{16777217})), "16,777,216");
  // 2147483647 rounds to the float 2^31. Its shortest digits are "21474836" at point 10, so zeros
  // fill the rest: "2,147,483,600".
  EXPECT_EQ(shortest_grouped(static_cast<float>(std::int32_t{2147483647})), "2,147,483,600");
}

}  // namespace
}  // namespace tallisk::text
