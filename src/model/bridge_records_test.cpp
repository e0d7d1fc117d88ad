/*
 * Checks how bridge messages and their payloads are read and shown. It covers the key masking in
 * Incoming's debug text, the error texts of failed reads, and the type texts the reader puts into
 * its errors. Payloads are read both from JSON text and from already parsed values, which is the
 * form Incoming's payload member holds.
 */
#include "model/bridge_records.hpp"

#include "model/records.hpp"
#include "model/service_records.hpp"
#include "platform/json/debug_text.hpp"
#include "platform/json/read.hpp"

#include <gtest/gtest.h>

namespace tallisk {
namespace {

TEST(BridgeRecords, IncomingDebugTextMasksThePayloadKey) {
  auto message =
      json::from_json<Incoming>(R"({"method_name":"save_api_key","payload":{"api_key":"s3cr3t"}})");
  ASSERT_TRUE(message);
  // Only the api_key member inside the payload turns into ***; the method name stays readable.
  EXPECT_EQ(json::debug_text(*message),
            R"(Incoming { method_name: "save_api_key", payload: Object {"api_key": ***} })");
  // The payload field has no default, so a message without it fails to read.
  EXPECT_EQ(json::from_json<Incoming>(R"({"method_name":"x"})").error().message,
            "missing field `payload`");
}

TEST(BridgeRecords, PayloadsReadFromParsedValues) {
  // A one-element array fills the single field by position.
  EXPECT_EQ(json::from_value<EmailPayload>(nlohmann::json::array({"a@b"}))->email, "a@b");
  EXPECT_EQ(json::from_value<EmailPayload>("a@b").error().display(),
            "invalid type: string \"a@b\", expected struct EmailPayload");
  EXPECT_EQ(json::from_value<EmailPayload>(nlohmann::json::object()).error().display(),
            "missing field `email`");
  // Keys given in another order than the field table still read.
  auto save = json::from_value<SavePayload>(nlohmann::json{{"name", "N"}, {"sid", "S"}});
  ASSERT_TRUE(save);
  EXPECT_EQ(save->sid, "S");
}

template <class R>
std::string expected_texts() {
  // The second text adds the field count, with "element" in the singular for one field, as
  // PathPayload shows.
  return json::expected_type_text<R>() + " / " + json::element_count_text<R>();
}

TEST(BridgeRecords, ExpectedTypeTexts) {
  EXPECT_EQ(expected_texts<ProjectEntries>(),
            "struct ProjectEntries / struct ProjectEntries with 13 elements");
  EXPECT_EQ(expected_texts<ProjectFile>(),
            "struct ProjectFile / struct ProjectFile with 7 elements");
  EXPECT_EQ(expected_texts<Incoming>(), "struct Incoming / struct Incoming with 2 elements");
  EXPECT_EQ(expected_texts<PathPayload>(),
            "struct PathPayload / struct PathPayload with 1 element");
  EXPECT_EQ(expected_texts<SavePayload>(),
            "struct SavePayload / struct SavePayload with 2 elements");
  EXPECT_EQ(expected_texts<IdentResp>(), "struct IdentResp / struct IdentResp with 4 elements");
}

}  // namespace
}  // namespace tallisk
