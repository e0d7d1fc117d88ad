#include "platform/text/hex_digit.hpp"

#include <gtest/gtest.h>

namespace tallisk::text {
namespace {

TEST(HexDigitValue, ReadsBothCasesAndRefusesTheBytesBesideTheRanges) {
  struct Case {
    char c;
    int value;
  };
  const Case cases[] = {
      {'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}, {'/', -1},   {':', -1},
      {'`', -1}, {'g', -1}, {'@', -1}, {'G', -1}, {' ', -1}, {'\0', -1}, {'\xff', -1}, {'x', -1},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(hex_digit_value(item.c), item.value) << "byte " << static_cast<int>(item.c);
  }
}

}  // namespace
}  // namespace tallisk::text
