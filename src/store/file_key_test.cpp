/*
 * Tests how key text becomes bytes and how the process-wide key is taken from the environment. The
 * parsing cases cover both letter cases, lengths one off from 64, an empty text and a bad digit at
 * the start, middle or end. The environment cases run in death-test children, because the key is
 * built once per process and a bad key exits.
 */
#include "store/file_key.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace tallisk::store {
namespace {

// The three texts differ only in letter case, and each must parse to kBytes.
constexpr std::string_view kLower =
    "00112233445566778899aabbccddeeff0f1e2d3c4b5a69788796a5b4c3d2e1f0";
constexpr std::string_view kUpper =
    "00112233445566778899AABBCCDDEEFF0F1E2D3C4B5A69788796A5B4C3D2E1F0";
constexpr std::string_view kMixed =
    "00112233445566778899aAbBcCdDeEfF0f1E2d3C4b5A69788796a5B4c3D2e1F0";
constexpr crypto::Key kBytes = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa,
                                0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a,
                                0x69, 0x78, 0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0};

// Copies kLower with one digit replaced. Positions 0 and 63 hit the first high nibble and the last
// low nibble.
std::string with_digit(std::size_t at, char digit) {
  std::string text(kLower);
  text[at] = digit;
  return text;
}

struct KeyTextCase {
  std::string name;
  std::string text;
  std::optional<crypto::Key> bytes;
  // Test output shows only the case name.
  friend void PrintTo(const KeyTextCase& c, std::ostream* os) { *os << c.name; }
};

class InitFileKey : public ::testing::TestWithParam<KeyTextCase> {};

TEST_P(InitFileKey, GivesTheBytesOfExactlySixtyFourHexDigits) {
  EXPECT_EQ(init_file_key(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, InitFileKey,
    ::testing::Values(KeyTextCase{"Lower", std::string(kLower), kBytes},
                      KeyTextCase{"Upper", std::string(kUpper), kBytes},
                      KeyTextCase{"Mixed", std::string(kMixed), kBytes},
                      KeyTextCase{"SixtyThreeDigits", std::string(kLower.substr(1)), std::nullopt},
                      KeyTextCase{"SixtyFiveDigits", std::string(kLower) + "0", std::nullopt},
                      KeyTextCase{"NonHexFirstDigit", with_digit(0, 'g'), std::nullopt},
                      KeyTextCase{"NonHexLastDigit", with_digit(63, 'G'), std::nullopt},
                      KeyTextCase{"BlankInside", with_digit(31, ' '), std::nullopt},
                      KeyTextCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// The key is built once per process, so each case runs in a fresh child that sets the
// variable before the first use.
class FileKeyFromEnvironment : public ::testing::Test {
 protected:
  // The "threadsafe" style re-runs the test binary for each child, so every child starts with no
  // key built yet, even when the parent has already used it.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FileKeyFromEnvironment, ConfiguredKeyIsUsedAndKeptForTheWholeProcess) {
  // The second setenv comes after the first use, and the key must still be kUpper's bytes, because
  // bytes() reads the setting only once.
  EXPECT_EXIT(
      {
        ::setenv("TALLISK_FILE_KEY", kUpper.data(), 1);
        const bool first = FILE_KEY.bytes() == kBytes;
        ::setenv("TALLISK_FILE_KEY", std::string(64, '7').c_str(), 1);
        const bool kept = FILE_KEY.bytes() == kBytes;
        std::exit(first && kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

struct BadKeyCase {
  std::string name;
  std::string text;
  friend void PrintTo(const BadKeyCase& c, std::ostream* os) { *os << c.name; }
};

class BadConfiguredKey : public FileKeyFromEnvironment,
                         public ::testing::WithParamInterface<BadKeyCase> {};

// Checks that neither the first nor the last 12 characters of the bad text reach the output, so
// the text is never echoed.
TEST_P(BadConfiguredKey, StopsTheProgramWithoutShowingTheText) {
  const std::string& text = GetParam().text;
  using ::testing::HasSubstr;
  using ::testing::Not;
  EXPECT_EXIT(
      {
        ::setenv("TALLISK_FILE_KEY", text.c_str(), 1);
        (void)FILE_KEY.bytes();
      },
      ::testing::ExitedWithCode(EXIT_FAILURE),
      ::testing::AllOf(HasSubstr("TALLISK_FILE_KEY must be exactly 64 hexadecimal digits"),
                       Not(HasSubstr(text.substr(0, 12))),
                       Not(HasSubstr(text.substr(text.size() - 12)))));
}

// One bad length and one bad digit, which must both stop the process through the same message.
INSTANTIATE_TEST_SUITE_P(Texts, BadConfiguredKey,
                         ::testing::Values(BadKeyCase{"SixtyThreeDigits",
                                                      std::string(kLower.substr(1))},
                                           BadKeyCase{"NonHexDigit", with_digit(40, 'x')}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tallisk::store
