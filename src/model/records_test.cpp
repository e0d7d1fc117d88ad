/*
 * Checks the project and settings records against their JSON forms. It covers pretty writing in
 * field order and the round trip back, and the error texts of failed reads with their line and
 * column. It also covers reordered and unknown keys, the positional array form, and the debug
 * texts with secret masking and float formatting.
 */
#include "model/records.hpp"
#include "model/signals.hpp"

#include "platform/json/debug_text.hpp"
#include "platform/json/read.hpp"
#include "platform/json/write.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tallisk {
namespace {

// One row with quotes, an apostrophe, a non-ASCII letter, a negative score and feedback text that
// itself holds escapes, so writing must escape each and reading must restore them.
ProjectEntries row() {
  ProjectEntries e;
  e.id = "ATT_1";
  e.sid = "SUB_1";
  e.is_new = true;
  e.path = "/docs/Zoë \"Q\".pdf";
  e.name = "O'Neil, Zoë";
  e.score = -4;
  e.data = "{\"a\":\"\\n\"}";
  return e;
}

TEST(ProjectFileJson, WritesEveryFieldInDeclarationOrder) {
  // The aggregate order follows the field table: is_ref_saved, name, class_name, id, created_at,
  // class_id, submissions.
  ProjectFile project{false, "Essay", "Class 1-2", "A1", "1700000000", "", {row()}};
  // Written with two-space indentation; the non-ASCII letter stays as it is rather than becoming
  // an escape.
  EXPECT_EQ(*json::to_json(project), R"({
  "is_ref_saved": false,
  "name": "Essay",
  "class_name": "Class 1-2",
  "id": "A1",
  "created_at": "1700000000",
  "class_id": "",
  "submissions": [
    {
      "id": "ATT_1",
      "sid": "SUB_1",
      "is_queued": false,
      "is_processing": false,
      "is_new": true,
      "is_uploaded": false,
      "is_marked": false,
      "is_name_saved": false,
      "path": "/docs/Zoë \"Q\".pdf",
      "name": "O'Neil, Zoë",
      "is_auto_name": false,
      "score": -4,
      "data": "{\"a\":\"\\n\"}"
    }
  ]
})");
  // Reading the written text back gives a record equal by the defaulted operator==, which compares
  // every field, the nested rows included.
  auto back = json::from_json<ProjectFile>(*json::to_json(project));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, project);

  // An empty vector still writes its key, as an empty array, and reads back empty.
  ProjectFile empty{};
  EXPECT_NE(json::to_json(empty)->find("\"submissions\": []"), std::string::npos);
  EXPECT_TRUE(json::from_json<ProjectFile>(*json::to_json(empty))->submissions.empty());
}

// The position points at the last character read when the fault shows. For a missing field that is
// the closing brace, column 90 of the first input; for "42" it is column 2. The array form reads
// fields by position, so the duplicate name inside the nested submission object is caught there.
TEST(ProjectFileJson, ReadingFailuresNameTheRecordAndField) {
  struct Case {
    std::string input, error;
  } cases[] = {
      {R"({"is_ref_saved":false,"name":"n","class_name":"c","id":"i","class_id":"","submissions":[]})",
       "missing field `created_at` at line 1 column 90"},
      {R"({"is_ref_saved":false,"class_name":"c","id":"i","created_at":"1","submissions":[]})",
       "missing field `name` at line 1 column 82"},
      {R"("project")",
       "invalid type: string \"project\", expected struct ProjectFile at line 1 column 9"},
      {"42", "invalid type: integer `42`, expected struct ProjectFile at line 1 column 2"},
      {R"([false,"n","c","i","1","",[{"name":"a","name":"a"}]])",
       "duplicate field `name` at line 1 column 45"},
  };
  // display() appends the line and column to the message, unlike the bare message compared in
  // other checks.
  for (const auto& c : cases)
    EXPECT_EQ(json::from_json<ProjectFile>(c.input).error().display(), c.error);
}

TEST(ProjectFileJson, KeysInAnyOrderAndUnknownKeysAtAnyDepthAreAccepted) {
  std::string nested;
  // 200 levels of nesting under the unknown key "extra" are skipped, and the remaining keys come
  // in reverse order.
  for (int i = 0; i < 200; ++i) nested += "{\"k\":";
  nested += "1" + std::string(200, '}');
  auto project = json::from_json<ProjectFile>(
      R"({"submissions":[],"extra":)" + nested +
      R"(,"class_id":"c","created_at":"1","id":"i","class_name":"n","name":"x","is_ref_saved":true})");
  ASSERT_TRUE(project) << project.error().display();
  EXPECT_EQ(project->name, "x");
  EXPECT_TRUE(project->is_ref_saved);
}

TEST(AppConfigJson, ArrayFormNeedsSevenTexts) {
  // Six texts for seven fields fail as a length error; an eighth text is reported as trailing
  // characters instead.
  EXPECT_EQ(json::from_json<AppConfig>(R"(["a","b","c","d","e","f"])").error().display(),
            "invalid length 6, expected struct AppConfig with 7 elements at line 1 column 25");
  auto seven = json::from_json<AppConfig>(R"(["a","b","c","d","e","f","g"])");
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->project_folder, "a");
  EXPECT_EQ(seven->s3_secret_key, "g");
  EXPECT_EQ(json::from_json<AppConfig>(R"(["a","b","c","d","e","f","g","h"])").error().message,
            "trailing characters");
  // A null is not taken as an empty text.
  EXPECT_EQ(json::from_json<AppConfig>(R"({"project_folder":"","api_key":null})").error().message,
            "invalid type: null, expected a string");
}

TEST(RecordDebugText, SecretsAreMaskedAndFloatsShowAFraction) {
  // Secret fields are masked only when not empty: api_key "" shows as "", while s3_access_key "AK"
  // shows as ***.
  AppConfig config{"C:\\Data", "", "t@example.org", "", "", "AK", ""};
  EXPECT_EQ(
      json::debug_text(config),
      R"(AppConfig { project_folder: "C:\\Data", api_key: "", user_email: "t@example.org", s3_end_point: "", s3_region: "", s3_access_key: ***, s3_secret_key: "" })");
  // Once set, the key's text appears nowhere in the debug text.
  config.api_key = "secret-key";
  EXPECT_EQ(json::debug_text(config).find("secret-key"), std::string::npos);
  EXPECT_NE(json::debug_text(config).find("api_key: ***"), std::string::npos);

  // Float fields always show a fraction: 50.0 and 0.0 gain ".0", while 12.5 stays as it is.
  EXPECT_EQ(json::debug_text(ProgressInfo{"Uploading", 50.0}),
            R"(ProgressInfo { name: "Uploading", progress: 50.0 })");
  EXPECT_EQ(json::debug_text(ProgressInfo{"x", 12.5}),
            R"(ProgressInfo { name: "x", progress: 12.5 })");
  // A map shows as a brace list of quoted key, colon and value.
  EXPECT_EQ(json::debug_text(std::map<std::string, ProgressInfo>{{"ATT_1", {"a", 0}}}),
            R"({"ATT_1": ProgressInfo { name: "a", progress: 0.0 }})");
  // Wrappers show as their name with the value in parentheses.
  EXPECT_EQ(json::debug_text(SigToolMark{true}), "SigToolMark(true)");
  EXPECT_EQ(json::debug_text(SigToolCancelMark{false}), "SigToolCancelMark(false)");

  // An empty vector shows as [].
  ProjectFile project{false, "P", "", "", "0", "", {}};
  EXPECT_EQ(
      json::debug_text(project),
      R"(ProjectFile { is_ref_saved: false, name: "P", class_name: "", id: "", created_at: "0", class_id: "", submissions: [] })");
}

}  // namespace
}  // namespace tallisk
