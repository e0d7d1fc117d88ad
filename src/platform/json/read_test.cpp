#include "platform/json/read.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tallisk::json {
namespace {

struct Item {
  std::string id;
  static constexpr std::string_view type_name = "Item";
  static constexpr auto fields() { return std::tuple{field("id", &Item::id)}; }
};

// One field of every kind the reader knows.
struct Sample {
  std::string text;
  bool flag = false;
  std::int64_t count = 0;
  std::int32_t code = 0;
  std::optional<std::string> note;
  std::vector<Item> items;
  static constexpr std::string_view type_name = "Sample";
  static constexpr auto fields() {
    return std::tuple{field("text", &Sample::text),   field("flag", &Sample::flag), field("count", &Sample::count),
                      field("code", &Sample::code),   field("note", &Sample::note), field("items", &Sample::items)};
  }
};

TEST(Read, Smoke) {
  auto r = from_json<Sample>(R"({"text":"a","flag":true,"count":-3,"code":7,"note":null,"items":[{"id":"x"}]})");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->count, -3);
  auto e = from_json<Sample>(R"({"text":"a"})");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().display(), "missing field `flag` at line 1 column 12");
}

}  // namespace
}  // namespace tallisk::json
