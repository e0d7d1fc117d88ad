/*
 * Tests the JSON readers through three small records: Item with one string, Scalars with a bool
 * and two integer widths, and Reply with an optional text and a nested list of Items. Tables of
 * bad inputs pin the exact error text and position of syntax errors, record-rule errors, and type
 * and range errors. Other tests cover key order, unknown keys, optional fields, the nesting budget
 * for read and skipped values, string escapes, the number kinds from parse_value, and from_value
 * on parsed values, whose errors carry no position.
 */
#include "platform/json/read.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tallisk::json {
namespace {

// One required string field, so the array form needs exactly one element.
struct Item {
  std::string id;
  static constexpr std::string_view type_name = "Item";
  static constexpr auto fields() { return std::tuple{field("id", &Item::id)}; }
};

// Holds a bool and both integer widths, to reach every type and range error of the scalar readers.
struct Scalars {
  bool flag = false;
  std::int64_t score = 0;
  std::int32_t code = 0;
  static constexpr std::string_view type_name = "Scalars";
  static constexpr auto fields() {
    return std::tuple{field("flag", &Scalars::flag), field("score", &Scalars::score),
                      field("code", &Scalars::code)};
  }
};

// message is optional: it may be absent or null in an object, but it still holds its slot in the
// array form. items nests records inside a list.
struct Reply {
  std::int32_t code = 0;
  std::optional<std::string> message;
  std::vector<Item> items;
  static constexpr std::string_view type_name = "Reply";
  static constexpr auto fields() {
    return std::tuple{field("code", &Reply::code), field("message", &Reply::message),
                      field("items", &Reply::items)};
  }
};

struct ErrorCase {
  std::string input;
  std::string error;
};

// ASSERT_FALSE returns from this helper only, so a case that unexpectedly reads successfully stops
// before error() is called, and the loop goes on to the next case.
void expect_item_error(const ErrorCase& c) {
  auto result = from_json<Item>(c.input);
  ASSERT_FALSE(result) << c.input;
  EXPECT_EQ(result.error().display(), c.error) << c.input;
}

TEST(ReadText, SyntaxErrorsCarryTheirTextAndPosition) {
  // Columns count from 1 at the character where reading stopped; at EOF that is the last character
  // read. So empty input gives column 0, and three blanks give column 3.
  const ErrorCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {R"({"id":"x"} y)", "trailing characters at line 1 column 12"},
      {R"({"id":"x"})"
       "\n}",
       "trailing characters at line 2 column 1"},
      {R"({"id":"x")", "EOF while parsing an object at line 1 column 9"},
      {R"({"id":"x",})", "trailing comma at line 1 column 11"},
      {R"({"id" "x"})", "expected `:` at line 1 column 7"},
      {R"({"id")", "EOF while parsing an object at line 1 column 5"},
      {R"({"id":"x" "y":1})", "expected `,` or `}` at line 1 column 11"},
      {R"({1:2})", "key must be a string at line 1 column 2"},
      {R"({"id":"x\q"})", "invalid escape at line 1 column 10"},
      {R"({"id":"x)", "EOF while parsing a string at line 1 column 8"},
      {R"({"id":"\u12"})", "invalid escape at line 1 column 13"},
      {R"({"id":"\u12)", "EOF while parsing a string at line 1 column 11"},
      {R"({"id":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"({"id":"\ud800x"})", "unexpected end of hex escape at line 1 column 14"},
      {R"({"id":"\ud800\u0041"})", "lone leading surrogate in hex escape at line 1 column 19"},
      {"{\"id\":\"a\tb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 9"},
      {"{\"id\":\"\xff\"}", "invalid unicode code point at line 1 column 9"},
      {R"({"id":tru})", "expected ident at line 1 column 10"},
      {R"({"id":n)", "EOF while parsing a value at line 1 column 7"},
      {R"({"id":})", "expected value at line 1 column 7"},
      {R"({"id":01})", "invalid number at line 1 column 8"},
      {R"({"id":-x})", "invalid number at line 1 column 8"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {R"(["x",])", "trailing comma at line 1 column 6"},
      {R"(["x" "y"])", "trailing characters at line 1 column 6"},
      {R"({"x":[1,],"id":"a"})", "expected value at line 1 column 9"},
      {R"({"x":{"a":1,},"id":"a"})", "key must be a string at line 1 column 13"},
      {R"({"x":[1 2],"id":"a"})", "expected `,` or `]` at line 1 column 9"},
  };
  for (const auto& c : cases) expect_item_error(c);
}

// A record may also come as an array of its fields. After Item's one field, a further element is
// refused as trailing characters, and an empty array is one element short.
TEST(ReadText, RecordRuleErrorsArePlacedWhereTheReaderStood) {
  const ErrorCase cases[] = {
      {R"(["x","y"])", "trailing characters at line 1 column 6"},
      {"[]", "invalid length 0, expected struct Item with 1 element at line 1 column 2"},
      {R"("x")", "invalid type: string \"x\", expected struct Item at line 1 column 3"},
      {"5", "invalid type: integer `5`, expected struct Item at line 1 column 1"},
      {"null", "invalid type: null, expected struct Item at line 1 column 4"},
      // The duplicate is refused before its value is read.
      {R"({"id":"a","id":"a"})", "duplicate field `id` at line 1 column 14"},
      {R"({"id":"a","id":})", "duplicate field `id` at line 1 column 14"},
      {"{}", "missing field `id` at line 1 column 2"},
      {R"({"id":null})", "invalid type: null, expected a string at line 1 column 10"},
      {"{\n  \"id\": 5\n}", "invalid type: integer `5`, expected a string at line 2 column 9"},
      {R"({"id":["a"]})", "invalid type: sequence, expected a string at line 1 column 6"},
  };
  for (const auto& c : cases) expect_item_error(c);
}

TEST(ReadText, FieldTypesAndRanges) {
  // Whole numbers too negative for i64 or beyond u64 arrive as floats, so -9223372036854775809 is
  // reported as floating point `-9.223372036854776e18`. 9223372036854775808 still fits u64 and is
  // an integer out of i64's range. 1e2 and -0 parse as floats and are refused for integer fields.
  // 1e400 overflows the double itself.
  const ErrorCase cases[] = {
      {R"({"flag":1,"score":0,"code":0})",
       "invalid type: integer `1`, expected a boolean at line 1 column 9"},
      {R"({"flag":"true","score":0,"code":0})",
       "invalid type: string \"true\", expected a boolean at line 1 column 14"},
      {R"({"flag":true,"score":2.5,"code":0})",
       "invalid type: floating point `2.5`, expected i64 at line 1 column 24"},
      {R"({"flag":true,"score":9223372036854775808,"code":0})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 40"},
      {R"({"flag":true,"score":-9223372036854775809,"code":0})",
       "invalid type: floating point `-9.223372036854776e18`, expected i64 at line 1 column 41"},
      {R"({"flag":true,"score":18446744073709551616,"code":0})",
       "invalid type: floating point `1.8446744073709552e19`, expected i64 at line 1 column 41"},
      {R"({"flag":true,"score":1e2,"code":0})",
       "invalid type: floating point `100.0`, expected i64 at line 1 column 24"},
      {R"({"flag":true,"score":-0,"code":0})",
       "invalid type: floating point `-0.0`, expected i64 at line 1 column 23"},
      {R"({"flag":true,"score":"3","code":0})",
       "invalid type: string \"3\", expected i64 at line 1 column 24"},
      {R"({"flag":true,"score":1e400,"code":0})", "number out of range at line 1 column 26"},
      {R"({"flag":true,"score":0,"code":2147483648})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 40"},
      {R"({"flag":true,"score":0,"code":-2147483649})",
       "invalid value: integer `-2147483649`, expected i32 at line 1 column 41"},
      {R"({"flag":true,"score":0,"code":1.5})",
       "invalid type: floating point `1.5`, expected i32 at line 1 column 33"},
      {R"(["a"])", "invalid type: string \"a\", expected a boolean at line 1 column 4"},
      {"[true,0]", "invalid length 2, expected struct Scalars with 3 elements at line 1 column 8"},
  };
  for (const auto& c : cases) {
    auto result = from_json<Scalars>(c.input);
    ASSERT_FALSE(result) << c.input;
    EXPECT_EQ(result.error().display(), c.error) << c.input;
  }

  // The array form, with blanks after the commas, shows that the lower bounds are inclusive:
  // INT64_MIN and INT32_MIN read back exactly.
  auto edges = from_json<Scalars>(R"([false, -9223372036854775808, -2147483648])");
  ASSERT_TRUE(edges) << edges.error().display();
  EXPECT_EQ(edges->score, INT64_MIN);
  EXPECT_EQ(edges->code, INT32_MIN);
}

TEST(ReadText, ObjectFormTakesKeysInAnyOrderAndSkipsUnknownOnes) {
  std::string deep(300, '[');
  deep += std::string(300, ']');
  // The unknown "extra" member holds 300 nested arrays, beyond the 127-level budget, yet it is
  // skipped because the default SkipDepth::any skips values of any depth. The keys come out of
  // declaration order, and the unknown "more" inside the item is skipped too.
  auto result = from_json<Reply>(R"( {"extra":)" + deep +
                                 R"(, "items":[{"id":"b","more":{"x":null}}], "code":-2 }  )");
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->code, -2);
  // An absent optional field stays empty.
  EXPECT_FALSE(result->message);
  ASSERT_EQ(result->items.size(), 1u);
  EXPECT_EQ(result->items[0].id, "b");
}

TEST(ReadText, OptionalFieldsMayBeAbsentOrNullButKeepTheirPlaceInArrays) {
  // message may be absent or null in the object form. In the array form it still takes its place,
  // so [0,[]] feeds [] to message and fails there.
  EXPECT_FALSE(from_json<Reply>(R"({"code":0,"message":null,"items":[]})")->message);
  EXPECT_EQ(from_json<Reply>(R"({"code":0,"message":"hi","items":[]})")->message, "hi");
  EXPECT_TRUE(from_json<Reply>("[0,null,[]]"));
  EXPECT_EQ(from_json<Reply>("[0,[]]").error().display(),
            "invalid type: sequence, expected a string at line 1 column 3");
  // Missing fields are found only at the closing brace, so the error stands at column 10, the last
  // character.
  EXPECT_EQ(from_json<Reply>(R"({"code":0})").error().display(),
            "missing field `items` at line 1 column 10");
  EXPECT_EQ(from_json<Reply>(R"({"code":0,"items":{}})").error().display(),
            "invalid type: map, expected a sequence at line 1 column 18");
  EXPECT_EQ(from_json<Reply>(R"({"code":0,"items":[{"id":1}]})").error().display(),
            "invalid type: integer `1`, expected a string at line 1 column 26");
}

// parse_value allows 127 open arrays. The 128th opening bracket, at column 128, trips the limit.
TEST(ReadText, DepthBudgetAllowsOneHundredTwentySevenOpenLevels) {
  auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  EXPECT_TRUE(parse_value(nested(127)));
  EXPECT_EQ(parse_value(nested(128)).error().display(),
            "recursion limit exceeded at line 1 column 128");
}

// A skipped value of nested arrays behind `prefix` (which leaves `outer` levels open), up to
// `levels` open at once, the record's own object counting as the first.
struct SkipDepthCase {
  const char* name;
  std::string prefix;
  // Levels that the prefix leaves open; they count toward levels.
  int outer;
  // The number of levels open at the deepest point, prefix included.
  int levels;
  std::string suffix;
  std::string budgeted_error;  // empty: read
};

class SkippedDepth : public ::testing::TestWithParam<SkipDepthCase> {};

TEST_P(SkippedDepth, ABudgetedSkipKeepsTheLimitAndAnOtherSkipsAnyDepth) {
  const SkipDepthCase& c = GetParam();
  // Only the arrays beyond the prefix's levels are generated, so exactly levels are open at the
  // deepest point. For example, top_128 gets 127 arrays after the one open object.
  const auto arrays = static_cast<std::size_t>(c.levels - c.outer);
  const std::string text =
      c.prefix + std::string(arrays, '[') + std::string(arrays, ']') + c.suffix;
  // SkipDepth::any reads every case, however deep the skipped value is.
  auto any = from_json<Reply>(text);
  EXPECT_TRUE(any) << any.error().display();
  // SkipDepth::budgeted counts skipped levels against the same 127-level budget that read values
  // use.
  auto budgeted = from_json<Reply>(text, SkipDepth::budgeted);
  if (c.budgeted_error.empty()) {
    EXPECT_TRUE(budgeted) << budgeted.error().display();
  } else {
    ASSERT_FALSE(budgeted);
    EXPECT_EQ(budgeted.error().display(), c.budgeted_error);
  }
}

// One open level, the Reply object, comes before the skipped value.
const std::string top = R"({"extra":)";
const std::string top_end = R"(,"code":0,"items":[]})";
// Three open levels come before the skipped value: the Reply object, the items array and the Item
// object.
const std::string row = R"({"code":0,"items":[{"id":"a","extra":)";
const std::string row_end = "}]}";

// Errors stand at the bracket that opens level 128. For top, that is the 9 prefix characters plus
// 127 brackets, column 136, and top_100000 stops at the same place. For row, it is the 37 prefix
// characters plus 125 brackets, column 162.
INSTANTIATE_TEST_SUITE_P(
    ReadText, SkippedDepth,
    ::testing::Values(SkipDepthCase{"top_127", top, 1, 127, top_end, ""},
                      SkipDepthCase{"top_128", top, 1, 128, top_end,
                                    "recursion limit exceeded at line 1 column 136"},
                      SkipDepthCase{"top_100000", top, 1, 100000, top_end,
                                    "recursion limit exceeded at line 1 column 136"},
                      SkipDepthCase{"row_127", row, 3, 127, row_end, ""},
                      SkipDepthCase{"row_128", row, 3, 128, row_end,
                                    "recursion limit exceeded at line 1 column 162"}),
    [](const ::testing::TestParamInfo<SkipDepthCase>& info) {
      // The case's own name becomes the test name, so a failure names the case.
      return std::string(info.param.name);
    });

TEST(ReadText, StringsDecodeEscapesAndSurrogatePairs) {
  auto result = from_json<Item>(R"({"id":"q\"b\\s\/\b\f\n\r\t\u00e9\ud83d\ude00é"})");
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->id, "q\"b\\s/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80\xc3\xa9");
}

TEST(ParseValue, NumbersKeepTheirKind) {
  // Non-negative integers, 0 included, parse as unsigned and negatives as signed. A fraction, an
  // exponent, minus zero or a value past UINT64_MAX makes a float, and 1e-400 underflows to 0.0
  // instead of failing.
  auto value = parse_value(
      R"([0, 18446744073709551615, -1, -9223372036854775808, 2.0, 1e2, -0, 18446744073709551616, 1e-400])");
  ASSERT_TRUE(value) << value.error().display();
  const auto& v = *value;
  EXPECT_TRUE(v[0].is_number_unsigned());
  EXPECT_EQ(v[1].get<std::uint64_t>(), UINT64_MAX);
  EXPECT_TRUE(v[2].is_number_integer() && !v[2].is_number_unsigned());
  EXPECT_EQ(v[3].get<std::int64_t>(), INT64_MIN);
  for (int i : {4, 5, 6, 7, 8}) EXPECT_TRUE(v[i].is_number_float()) << i;
  EXPECT_TRUE(std::signbit(v[6].get<double>()));
  EXPECT_EQ(v[8].get<double>(), 0.0);
}

TEST(ParseValue, LastDuplicateKeyWinsAndSyntaxErrorsAreReported) {
  // parse_value keeps the last of repeated keys, while records refuse a repeated field.
  EXPECT_EQ((*parse_value(R"({"a":1,"a":2})"))["a"], 2);
  // A number cut short at EOF is an EOF error at its last character. A number followed by a wrong
  // character is an invalid number at that character.
  const ErrorCase cases[] = {
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1ex", "invalid number at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1}", "expected `,` or `]` at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    auto result = parse_value(c.input);
    ASSERT_FALSE(result) << c.input;
    EXPECT_EQ(result.error().display(), c.error) << c.input;
  }
}

TEST(ReadValue, ParsedValuesFollowTheRecordRulesWithoutPositions) {
  const std::pair<nlohmann::json, std::string> cases[] = {
      {nlohmann::json::object(), "missing field `id`"},
      {nlohmann::json::array({"a", "b"}), "invalid length 2, expected fewer elements in array"},
      {nlohmann::json::array(), "invalid length 0, expected struct Item with 1 element"},
      {"s", "invalid type: string \"s\", expected struct Item"},
      {nlohmann::json{{"id", 5}}, "invalid type: integer `5`, expected a string"},
      {nlohmann::json{{"id", -5}}, "invalid type: integer `-5`, expected a string"},
      {nlohmann::json{{"id", 2.5}}, "invalid type: floating point `2.5`, expected a string"},
      {nlohmann::json{{"id", nullptr}}, "invalid type: null, expected a string"},
      {nlohmann::json{{"id", {1}}}, "invalid type: sequence, expected a string"},
  };
  for (const auto& [value, error] : cases) {
    auto result = from_value<Item>(value);
    ASSERT_FALSE(result) << value.dump();
    EXPECT_EQ(result.error().display(), error) << value.dump();
    EXPECT_EQ(result.error().line, 0u);
  }
  EXPECT_EQ(from_value<Item>(nlohmann::json::array({"a"}))->id, "a");
  EXPECT_EQ(from_value<Item>(nlohmann::json{{"id", "b"}, {"other", 1}})->id, "b");
  // A uint64 above INT64_MAX is an invalid value for an i64 field, not an invalid type, as it is
  // when read from text.
  EXPECT_EQ(from_value<Scalars>(
                nlohmann::json{{"flag", true}, {"score", 9223372036854775808ull}, {"code", 0}})
                .error()
                .display(),
            "invalid value: integer `9223372036854775808`, expected i64");
}

}  // namespace
}  // namespace tallisk::json
