/*
 * Checks that hex_digit_value reads both cases and rejects the bytes just outside each digit
 * range. Checks that hex_digit and append_hex_byte write lower-case digits, high half first.
 */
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
      {'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},  {'/', -1},    {':', -1},
      {'`', -1}, {'g', -1}, {'@', -1}, {'G', -1}, {' ', -1}, {'\0', -1}, {'\xff', -1}, {'x', -1},
  };
  for (const Case& item : cases) {
    // The cast to int makes a failure show the byte as a number, since some bytes here do not
    // print.
    EXPECT_EQ(hex_digit_value(item.c), item.value) << "byte " << static_cast<int>(item.c);
  }
}

TEST(HexDigit, WritesLowerCaseDigitsHighHalfFirst) {
  EXPECT_EQ(hex_digit(0), '0');
  EXPECT_EQ(hex_digit(10), 'a');
  // 0x1F gives 'f' because only the lowest four bits are used.
  EXPECT_EQ(hex_digit(0x1F), 'f');
  std::string out;
  for (std::uint8_t byte : {0x00, 0x0F, 0xA0, 0xFF}) append_hex_byte(out, byte);
  EXPECT_EQ(out, "000fa0ff");
}

}  // namespace
}  // namespace tallisk::text
