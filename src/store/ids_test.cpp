/*
 * Tests the prefixed random identifiers and the sample project. Ids are checked for their shape,
 * their fixed version and variant digits, and their randomness over many draws. The sample project
 * is checked against its whole JSON text, and its `created_at` for times on both sides of the
 * epoch.
 */
#include "store/ids.hpp"

#include "platform/json/write.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <set>
#include <string>
#include <string_view>

namespace tallisk::store {
namespace {

using namespace std::chrono_literals;

// Positions within the 32 hex digits: the high nibble of byte 6 is digit 12, and the high nibble
// of byte 8 is digit 16.
constexpr std::size_t kDigits = 32;
constexpr std::size_t kVersionDigit = 12;  // the 13th
constexpr std::size_t kVariantDigit = 16;  // the 17th

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

struct PrefixCase {
  std::string_view prefix;
  std::size_t length;
  friend void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.prefix; }
};

class PrefixedId : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(PrefixedId, IsThePrefixAndThirtyTwoLowerHexDigitsOfAVersionFourUuid) {
  const auto [prefix, length] = GetParam();
  const std::string id = new_prefixed_id(prefix);

  EXPECT_EQ(id.size(), length);
  ASSERT_TRUE(id.starts_with(prefix)) << id;
  const std::string digits = id.substr(prefix.size());
  ASSERT_EQ(digits.size(), kDigits) << id;
  for (char c : digits) EXPECT_TRUE(is_lower_hex(c)) << id;
  EXPECT_EQ(digits[kVersionDigit], '4') << id;
  // Variant bits 10 at the top of byte 8 leave that digit as 8, 9, a or b.
  EXPECT_NE(std::string_view("89ab").find(digits[kVariantDigit]), std::string_view::npos) << id;
}

// Each length is the prefix's plus 32; "WORK_" gives 5 + 32 = 37.
INSTANTIATE_TEST_SUITE_P(Prefixes, PrefixedId,
                         ::testing::Values(PrefixCase{"WORK_", 37}, PrefixCase{"ATT_", 36},
                                           PrefixCase{"SUB_", 36}));

// Only the version and variant bits are fixed: every other digit must vary across draws, and
// the variant digit must reach all four of its values. With 256 draws a false alarm would need
// odds below 2^-250.
TEST(PrefixedIdTest, AllButTheFixedBitsAreRandomAndNoTwoIdsRepeat) {
  constexpr int kDraws = 256;
  std::set<std::string> ids;
  std::array<std::set<char>, kDigits> seen;
  for (int i = 0; i < kDraws; ++i) {
    const std::string id = new_prefixed_id("SUB_");
    ids.insert(id);
    // Skips the four characters of "SUB_".
    for (std::size_t d = 0; d < kDigits; ++d) seen[d].insert(id[4 + d]);
  }

  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kDraws));
  for (std::size_t d = 0; d < kDigits; ++d) {
    if (d == kVersionDigit) {
      EXPECT_EQ(seen[d], std::set<char>{'4'});
    } else if (d == kVariantDigit) {
      EXPECT_EQ(seen[d], (std::set<char>{'8', '9', 'a', 'b'}));
    } else {
      EXPECT_GT(seen[d].size(), 1u) << "digit " << d + 1 << " never changes";
    }
  }
}

// Takes milliseconds so that cases can give fractional and negative seconds.
std::chrono::system_clock::time_point at(std::chrono::milliseconds since_epoch) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

TEST(SampleProjectTest, WritesAsTheFixedSampleWithAFreshWorkId) {
  const ProjectFile project = sample_project(at(1'700'000'000s));

  EXPECT_TRUE(project.id.starts_with("WORK_"));
  EXPECT_EQ(project.id.size(), 37u);
  // The expected text keeps its fields in this fixed, unsorted order, and writes class_id and
  // submissions empty.
  EXPECT_EQ(*json::to_json(project),
            "{\n"
            "  \"is_ref_saved\": false,\n"
            "  \"name\": \"Sample Assessment\",\n"
            "  \"class_name\": \"Class 1-2\",\n"
            "  \"id\": \"" +
                project.id +
                "\",\n"
                "  \"created_at\": \"1700000000\",\n"
                "  \"class_id\": \"\",\n"
                "  \"submissions\": []\n"
                "}");
  // The same time gives a different id, so the id does not come from the clock.
  EXPECT_NE(sample_project(at(1'700'000'000s)).id, project.id);
}

struct ClockCase {
  std::string_view name;
  std::chrono::milliseconds since_epoch;
  std::string_view created_at;
  friend void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }
};

class SampleProjectClock : public ::testing::TestWithParam<ClockCase> {};

// Seconds are floored, not cut toward zero: -500ms floors to -1 second, which is then raised to 0.
// 1'700'000'001'900ms gives 1700000001.
TEST_P(SampleProjectClock, CreatedAtHoldsTheWholeSecondsSinceTheEpoch) {
  EXPECT_EQ(sample_project(at(GetParam().since_epoch)).created_at, GetParam().created_at);
}

// A clock set before 1970 must not stop the start-up; such a sample counts as made at 0.
INSTANTIATE_TEST_SUITE_P(
    Clocks, SampleProjectClock,
    ::testing::Values(ClockCase{"FractionDropped", 1'700'000'001'900ms, "1700000001"},
                      ClockCase{"JustBelowASecond", 999ms, "0"}, ClockCase{"Epoch", 0ms, "0"},
                      ClockCase{"HalfASecondBefore1970", -500ms, "0"},
                      ClockCase{"YearsBefore1970", -86'400'000'000ms, "0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallisk::store
