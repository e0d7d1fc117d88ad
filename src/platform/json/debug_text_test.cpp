/*
 * Pins the debug forms of scalars, lists, maps and optionals, of JSON values with their kind names
 * and sorted keys, of a masked top member and of secrets masking, and of records and wrappers that
 * follow their field tables.
 */
#include "platform/json/debug_text.hpp"

#include <gtest/gtest.h>

namespace tallisk::json {
namespace {

TEST(DebugText, ScalarsListsMapsAndOptionals) {
  EXPECT_EQ(debug_text(true), "true");
  EXPECT_EQ(debug_text(std::int64_t{-3}), "-3");
  EXPECT_EQ(debug_text(50.0), "50.0");
  EXPECT_EQ(debug_text(std::vector<std::string>{"a", "b"}), R"(["a", "b"])");
  EXPECT_EQ(debug_text(std::vector<std::string>{}), "[]");
  EXPECT_EQ(debug_text(std::map<std::string, double>{{"k", 1.0}}), R"({"k": 1.0})");
  EXPECT_EQ(debug_text(std::optional<std::string>{}), "None");
  EXPECT_EQ(debug_text(std::optional<std::string>{"x"}), R"(Some("x"))");
}

TEST(DebugText, JsonValuesNameTheirKindAndSortKeys) {
  // The keys are given out of order, so the expected text shows them sorted.
  auto value = nlohmann::json::parse(R"({"b":[1,-2,2.5,true,null],"a":"x","api_key":"k"})");
  EXPECT_EQ(
      debug_text(value),
      R"(Object {"a": String("x"), "api_key": String("k"), "b": Array [Number(1), Number(-2), Number(2.5), Bool(true), Null]})");
  EXPECT_EQ(
      debug_text(value, Hidden{.member = "api_key"}),
      R"(Object {"a": String("x"), "api_key": ***, "b": Array [Number(1), Number(-2), Number(2.5), Bool(true), Null]})");
}

TEST(DebugText, SecretsHidesEveryTextButTheShownOnesAndEveryNumber) {
  auto value = nlohmann::json::parse(
      R"({"api_key":"k1","a":["k2",{"b":"api_key","c":1}],"d":"e","n":[null,true,2.5,-7]})");
  // Only texts equal to "api_key" or "a" survive masking, whether they are member names or string
  // values.
  const std::string_view shown[] = {"api_key", "a"};
  const Hidden secrets{.secrets = true, .shown = shown};
  // "d" and "n" fold into one "***" member, the last one read.
  EXPECT_EQ(
      debug_text(value, secrets),
      R"(Object {"***": Array [Null, Bool(true), Number(***), Number(***)], "a": Array [String("***"), Object {"***": Number(***)}], "api_key": String("***")})");
  EXPECT_EQ(
      debug_text(value, Hidden{.member = "api_key", .secrets = true, .shown = shown}),
      R"(Object {"***": Array [Null, Bool(true), Number(***), Number(***)], "a": Array [String("***"), Object {"***": Number(***)}], "api_key": ***})");
  // A top-level string listed in shown is kept, even though it is a value rather than a member
  // name.
  EXPECT_EQ(debug_text(nlohmann::json("api_key"), secrets), R"(String("api_key"))");
  // With no shown list, every text is masked.
  EXPECT_EQ(debug_text(nlohmann::json("x"), Hidden{.secrets = true}), R"(String("***"))");
  // Integers are masked as well, not only floats.
  EXPECT_EQ(debug_text(nlohmann::json(98765432123), secrets), "Number(***)");
}

// key is declared through secret_field, so a non-empty key prints as *** while user prints
// normally.
struct Secretive {
  std::string user;
  std::string key;
  static constexpr std::string_view type_name = "Secretive";
  static constexpr auto fields() {
    return std::tuple{field("user", &Secretive::user), secret_field("key", &Secretive::key)};
  }
};

TEST(DebugText, RecordsAndWrappersFollowTheirFieldTables) {
  EXPECT_EQ(debug_text(Secretive{"u", "k"}), R"(Secretive { user: "u", key: *** })");
  // An empty secret stays visible as "".
  EXPECT_EQ(debug_text(Secretive{"u", ""}), R"(Secretive { user: "u", key: "" })");
  EXPECT_EQ(debug_text(Wrapper<"Flag", bool>{true}), "Flag(true)");
}

}  // namespace
}  // namespace tallisk::json
