/*
 * Checks how the service replies read and show, and how requests are written. It covers which
 * reply fields are optional or required, and how the 32-bit code rejects out-of-range and
 * fractional numbers. It also covers the debug texts of optional and nested values, and the
 * compact request bodies.
 */
#include "model/service_records.hpp"

#include "platform/json/debug_text.hpp"
#include "platform/json/read.hpp"
#include "platform/json/write.hpp"

#include <gtest/gtest.h>

namespace tallisk {
namespace {

TEST(ServiceReplies, OptionalMessageAndRequiredResult) {
  EXPECT_FALSE(json::from_json<BaseResp>(R"({"code":0})")->message);
  // An explicit null reads the same as an absent message.
  EXPECT_FALSE(json::from_json<BaseResp>(R"({"code":0,"message":null})")->message);
  EXPECT_EQ(json::from_json<BaseResp>(R"({"message":"x"})").error().message,
            "missing field `code`");
  // Unknown keys such as "extra" are ignored, and the code may be negative.
  EXPECT_EQ(json::from_json<BaseResp>(R"({"code":-2,"extra":[1]})")->code, -2);
  EXPECT_TRUE(json::from_json<ClassResp>(R"({"code":0,"result":[]})")->result.empty());
  // A missing result fails for every list reply and for the credit reply alike.
  EXPECT_EQ(json::from_json<ClassResp>(R"({"code":0})").error().message, "missing field `result`");
  EXPECT_EQ(json::from_json<AssResp>(R"({"code":0})").error().message, "missing field `result`");
  EXPECT_EQ(json::from_json<NewsResp>(R"({"code":0})").error().message, "missing field `result`");
  EXPECT_EQ(json::from_json<CreditResp>(R"({"code":0})").error().message, "missing field `result`");
  // One bad element, the numeric id 7 of the second class, fails the whole reply.
  EXPECT_EQ(json::from_json<ClassResp>(
                R"({"code":0,"result":[{"id":"a","title":"A"},{"id":7,"title":"B"}]})")
                .error()
                .message,
            "invalid type: integer `7`, expected a string");
  EXPECT_EQ(json::from_json<ClassResp>(R"({"code":0,"result":null})").error().message,
            "invalid type: null, expected a sequence");
}

TEST(ServiceReplies, IdentAndCountry) {
  auto ident = json::from_json<IdentResp>(R"({"code":0,"result":"Ann","is_found":true})");
  ASSERT_TRUE(ident);
  EXPECT_FALSE(ident->message);
  EXPECT_EQ(ident->result, "Ann");
  EXPECT_EQ(json::from_json<IdentResp>(R"({"code":0,"result":"Ann"})").error().message,
            "missing field `is_found`");
  // A null country reads as no country at all.
  EXPECT_FALSE(json::from_json<IdentifyCountryResp>(R"({"code":0,"country":null})")->country);
}

TEST(ServiceReplies, CodeIsA32BitInteger) {
  // 2147483648 is one above the largest i32, 2147483647.
  EXPECT_EQ(json::from_json<BaseResp>(R"({"code":2147483648})").error().message,
            "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(json::from_json<BaseResp>(R"({"code":1.5})").error().message,
            "invalid type: floating point `1.5`, expected i32");
  // The array form needs both fields of BaseResp, even though message may be null.
  EXPECT_EQ(json::from_json<BaseResp>("[0]").error().message,
            "invalid length 1, expected struct BaseResp with 2 elements");
}

TEST(ServiceReplies, DebugTexts) {
  // Optionals show as None or as Some around the quoted text, with inner quotes escaped.
  EXPECT_EQ(json::debug_text(BaseResp{0, std::nullopt}), "BaseResp { code: 0, message: None }");
  EXPECT_EQ(json::debug_text(BaseResp{3, "no \"key\""}),
            R"(BaseResp { code: 3, message: Some("no \"key\"") })");
  EXPECT_EQ(json::debug_text(AssResp{0, {{"a1", "Essay"}}}),
            R"(AssResp { code: 0, result: [AssItem { id: "a1", title: "Essay" }] })");
  EXPECT_EQ(json::debug_text(IdentResp{0, std::nullopt, "Ann", true}),
            R"(IdentResp { code: 0, message: None, result: Some("Ann"), is_found: true })");
  EXPECT_EQ(json::debug_text(std::vector<NewsItem>{{"n/1", "New"}}),
            R"([NewsItem { uri: "n/1", title: "New" }])");
}

TEST(ServiceRequests, AreCompactWithFieldsInOrder) {
  // The compact form has no spaces; the quotes in the name are escaped and ë is kept as it is.
  EXPECT_EQ(*json::to_compact_json(SaveNameReq{"SUB_1", "Zoë \"Z\""}),
            R"({"sub_id":"SUB_1","name":"Zoë \"Z\""})");
  EXPECT_EQ(*json::to_compact_json(SubmissionReq{"SUB_1"}), R"({"sub_id":"SUB_1"})");
  EXPECT_EQ(*json::to_compact_json(PollReq{"q"}), R"({"qid":"q"})");
  // The secret api_key is written as plain text in request bodies.
  EXPECT_EQ(*json::to_compact_json(ValidateKeyReq{"a@b", "k"}), R"({"email":"a@b","api_key":"k"})");
}

}  // namespace
}  // namespace tallisk
