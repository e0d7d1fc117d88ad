/*
 * Tests the JSON writer against fixed expected texts and by reading the output back. Two small
 * records, one holding a vector of the other and an optional text, check the pretty and compact
 * layouts, escaping through a round trip with from_json, key sorting and number kinds of general
 * values, and the UTF-8 refusal messages. Message carries a general value inside a record to check
 * that the value follows the record's layout.
 */
#include "platform/json/write.hpp"

#include "platform/json/read.hpp"
#include "platform/json/testing/invalid_utf8.hpp"

#include <gtest/gtest.h>

namespace tallisk::json {
namespace {

struct Row {
  std::string text;
  std::int64_t score = 0;
  bool flag = false;
  static constexpr std::string_view type_name = "Row";
  static constexpr auto fields() {
    return std::tuple{field("text", &Row::text), field("score", &Row::score),
                      field("flag", &Row::flag)};
  }
  friend bool operator==(const Row&, const Row&) = default;
};

struct Table {
  std::string name;
  std::vector<Row> rows;
  std::optional<std::string> note;
  static constexpr std::string_view type_name = "Table";
  static constexpr auto fields() {
    return std::tuple{field("name", &Table::name), field("rows", &Table::rows),
                      field("note", &Table::note)};
  }
  friend bool operator==(const Table&, const Table&) = default;
};

TEST(WriteJson, PrettyFormIndentsTwoBlanksPerLevelWithoutFinalLineEnd) {
  Table table{"t", {{"a", -1, true}}, std::nullopt};
  EXPECT_EQ(
      *to_json(table),
      "{\n  \"name\": \"t\",\n  \"rows\": [\n    {\n      \"text\": \"a\",\n      \"score\": -1,\n"
      "      \"flag\": true\n    }\n  ],\n  \"note\": null\n}");
  // An empty text, an empty vector written as "[]" on one line, and a present note.
  EXPECT_EQ(*to_json(Table{"", {}, "n"}),
            "{\n  \"name\": \"\",\n  \"rows\": [],\n  \"note\": \"n\"\n}");
}

TEST(WriteJson, CompactFormHasNoBlanks) {
  EXPECT_EQ(*to_compact_json(Row{"x y", 3, false}), R"({"text":"x y","score":3,"flag":false})");
}

TEST(WriteJson, TextsAreEscapedAndRoundTrip) {
  // The third text is built with an explicit length of 9 so that the embedded NUL and the bytes
  // after it are kept.
  const std::string texts[] = {"quote \" and backslash \\", "line\nend\ttab\rcr",
                               std::string("nul\0ctl\x1f\x7f", 9), "Zoë — 😀", "</script>"};
  for (const auto& text : texts) {
    // INT64_MIN and INT64_MAX check that both ends of the signed range survive the round trip.
    Table table{text, {{text, INT64_MIN, true}, {"", INT64_MAX, false}}, text};
    auto back = from_json<Table>(*to_json(table));
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(*back, table);
  }
}

TEST(WriteJson, GeneralValuesSortKeysAndKeepNumberKinds) {
  // 2.0 stays floating point and is written "2.0", 1e2 becomes "100.0", the unsigned maximum keeps
  // all its digits, and keys come out as a, b, c.
  auto value =
      parse_value(R"({"b":{"z":1,"a":[]},"a":[2.0,1e2,-3,18446744073709551615,{}],"c":"x"})");
  ASSERT_TRUE(value);
  EXPECT_EQ(
      *to_pretty_json(*value),
      "{\n  \"a\": [\n    2.0,\n    100.0,\n    -3,\n    18446744073709551615,\n    {}\n  ],\n"
      "  \"b\": {\n    \"a\": [],\n    \"z\": 1\n  },\n  \"c\": \"x\"\n}");
}

struct Message {
  std::string method;
  nlohmann::json payload;
  static constexpr std::string_view type_name = "Message";
  static constexpr auto fields() {
    return std::tuple{field("method", &Message::method), field("payload", &Message::payload)};
  }
};

TEST(WriteJson, GeneralValuesInsideRecordsTakeTheRecordsForm) {
  // 1.5e16 keeps its exponent form in both layouts.
  Message message{"m", *parse_value(R"({"b":[1.5e16],"a":{}})")};
  EXPECT_EQ(*to_compact_json(message), R"({"method":"m","payload":{"a":{},"b":[1.5e16]}})");
  EXPECT_EQ(*to_json(message),
            "{\n  \"method\": \"m\",\n  \"payload\": {\n    \"a\": {},\n    \"b\": [\n      "
            "1.5e16\n    ]\n  }\n}");
}

TEST(WriteJson, TextThatIsNotUtf8IsRefusedNamingItsMemberNotItsBytes) {
  for (const auto& [name, bad] : testing::invalid_utf8_texts()) {
    SCOPED_TRACE(name);
    // The bad text sits in the second row's "text" field, so the message names `text` and not
    // `rows`.
    const Table in_a_row{"t", {{"a", 1, true}, {bad, 2, false}}, "n"};
    const Table in_the_note{"t", {}, bad};
    for (const Written& written : {to_json(in_a_row), to_compact_json(in_a_row)}) {
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error().message, "the text of `text` is not valid UTF-8");
    }
    ASSERT_FALSE(to_json(in_the_note));
    EXPECT_EQ(to_json(in_the_note).error().message, "the text of `note` is not valid UTF-8");

    // Inside an array the member name stays the enclosing key, `list`.
    nlohmann::json value = {{"list", {"ok", bad}}, {"z", 1}};
    ASSERT_FALSE(to_pretty_json(value));
    EXPECT_EQ(to_pretty_json(value).error().message, "the text of `list` is not valid UTF-8");
    // A bad key is its own member name and is not valid UTF-8, so the message is the generic one.
    ASSERT_FALSE(to_pretty_json(nlohmann::json{{bad, 1}}));
    EXPECT_EQ(to_pretty_json(nlohmann::json{{bad, 1}}).error().message,
              "a text is not valid UTF-8");
    // The innermost member's name is reported, not `payload` or `k`.
    ASSERT_FALSE(to_compact_json(Message{"m", {{"k", {{"inner", bad}}}}}));
    EXPECT_EQ(to_compact_json(Message{"m", {{"k", {{"inner", bad}}}}}).error().message,
              "the text of `inner` is not valid UTF-8");
  }
}

}  // namespace
}  // namespace tallisk::json
