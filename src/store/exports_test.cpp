/*
 * Tests the two exports built from a project's submission rows: each submission's JSON element and
 * CSV row, and the documents that gather them. Each case builds a row through `submission`, whose
 * default name and path let the expected CSV records spell them out, then compares exact text,
 * parsed JSON or the lines captured from the error log. The cases fix which `points` values count,
 * how totals wrap, how many question columns appear, how `overall` is rewritten, key order and
 * number kinds in the JSON, and CSV quoting.
 */
#include "store/exports.hpp"

#include "platform/json/read.hpp"
#include "platform/json/write.hpp"
#include "platform/log/log.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallisk::store {
namespace {

// The int64 extremes, used to show that totals wrap: kMax plus 1 must give kMin.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
// Logged by the JSON export alone; the tests below expect the CSV export to stay silent for the
// same data.
constexpr std::string_view kNotObjectLine =
    "Warning: 'data' field was not a JSON object, could not inject path/name.\n";

// Only path, name and data are set; every other field keeps the default of ProjectEntries.
ProjectEntries submission(std::string data, std::string name = "Ann Lee",
                          std::string path = "/work/essays/ann.docx") {
  ProjectEntries entry;
  entry.path = std::move(path);
  entry.name = std::move(name);
  entry.data = std::move(data);
  return entry;
}

// The expected log line for data that does not parse, with the message taken from
// json::parse_value's own error, so no test depends on that message's wording.
std::string parse_error_line(std::string_view data) {
  return "Error parsing data string for entry: " + json::parse_value(data).error().display() + "\n";
}

// Dereferences without a check, so it is only for text known to be valid JSON.
nlohmann::json parsed(std::string_view text) { return *json::parse_value(text); }

// Passes a throwaway question counter, for tests that look only at the row.
std::optional<CsvRow> csv_row(const std::string& data) {
  std::size_t question_count = 0;
  return entry_csv_row(submission(data), question_count);
}

// Empty `data`, as an unmarked row holds, is not JSON. Each row logs one parse error in each
// export; the JSON document is an empty array, and the CSV is its header alone, with no question
// columns because no row raised the count.
TEST(ExportsTest, TableWithoutMarkedSubmissionsGivesEmptyDocumentsAndOneLinePerSubmission) {
  const std::vector entries{submission(""), submission("", "Bo Park", "/work/essays/bo.docx")};
  log::LogCapture capture;

  EXPECT_EQ(*generate_export_json(entries).text, "[]");
  EXPECT_EQ(capture.err(), parse_error_line("") + parse_error_line(""));

  capture.clear();
  EXPECT_EQ(generate_csv(entries).text, "Name,Filename,Total Score\n");
  EXPECT_EQ(capture.err(), parse_error_line("") + parse_error_line(""));
}

// Each case puts one element into `questions`, then checks that the CSV points, the CSV total and
// the JSON `overall.total_score` agree. Only a JSON integer within int64 counts. Whole doubles
// such as 2.0 or 1e2, values past either end of int64, strings, booleans, null, arrays, objects, a
// missing key or a non-object element add nothing and leave no entry in `points`. With a
// duplicated key the later value, 4, is counted.
TEST(ExportsTest, OnlyIntegersWithinI64Count) {
  struct Case {
    std::string question;  // one element of `questions`
    std::optional<std::int64_t> counted;
  };
  const std::vector<Case> cases{
      {R"({"points": 3})", 3},
      {R"({"points": -1})", -1},
      {R"({"points": 0})", 0},
      {R"({"points": 9223372036854775807})", kMax},
      {R"({"points": -9223372036854775808})", kMin},
      {R"({"points": 1, "points": 4})", 4},
      {R"({"points": 9223372036854775808})", std::nullopt},
      {R"({"points": 18446744073709551615})", std::nullopt},
      {R"({"points": -9223372036854775809})", std::nullopt},
      {R"({"points": 2.0})", std::nullopt},
      {R"({"points": 2.5})", std::nullopt},
      {R"({"points": 1e2})", std::nullopt},
      {R"({"points": "4"})", std::nullopt},
      {R"({"points": true})", std::nullopt},
      {R"({"points": null})", std::nullopt},
      {R"({"points": [1]})", std::nullopt},
      {R"({"points": {"points": 1}})", std::nullopt},
      {R"({"score": 3})", std::nullopt},
      {"3", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.question);
    // `overall` is given as an empty object because the JSON export writes `total_score` only into
    // an `overall` that is already there.
    const std::string data = R"({"overall": {}, "questions": [)" + c.question + "]}";

    const auto row = csv_row(data);
    ASSERT_TRUE(row);
    std::map<std::size_t, std::int64_t> expected_points;
    // A case that does not count expects an empty map and a total of 0 from value_or.
    if (c.counted) expected_points.emplace(0, *c.counted);
    EXPECT_EQ(row->points, expected_points);
    EXPECT_EQ(row->total, c.counted.value_or(0));

    const auto element = entry_export_json(submission(data));
    ASSERT_TRUE(element);
    EXPECT_EQ(element->at("overall").at("total_score"), c.counted.value_or(0));
  }
}

// Of 3, -1, 2.5 and "4" only 3 and -1 count, for a total of 2. Columns q3 and q4 still appear,
// filled with 0, because the column count follows the array's length, not the counted points.
TEST(ExportsTest, MixedPointsCountOnlyTheIntegers) {
  const auto entry = submission(
      R"({"overall": {}, "questions": [{"points": 3}, {"points": -1}, {"points": 2.5}, {"points": "4"}]})");

  EXPECT_EQ(generate_csv({entry}).text,
            "Name,Filename,q1,q2,q3,q4,Total Score\nAnn Lee,ann.docx,3,-1,0,0,2\n");
  EXPECT_EQ(entry_export_json(entry)->at("overall").at("total_score"), 2);
}

// Totals are summed in int64 and wrap rather than saturate or fail: kMax plus 1 gives kMin, kMin
// minus 1 gives kMax, and kMax plus 1 minus 1 comes back to kMax.
TEST(ExportsTest, TotalWrapsAroundTheI64Range) {
  struct Case {
    std::vector<std::int64_t> points;
    std::int64_t total;
  };
  const std::vector<Case> cases{
      {{kMax, 1}, kMin},
      {{kMin, -1}, kMax},
      {{kMax, 1, -1}, kMax},  // exact again once the sum is back in range
      {{kMin, kMax}, -1},
  };
  for (const auto& c : cases) {
    auto questions = nlohmann::json::array();
    for (const auto points : c.points) questions.push_back({{"points", points}});
    // Building the data through nlohmann writes the extreme values exactly, as integers.
    const std::string data = nlohmann::json{{"questions", questions}}.dump();
    SCOPED_TRACE(data);
    EXPECT_EQ(csv_row(data)->total, c.total);
  }
}

// The header has q1 to qN, where N is the length of the longest `questions` array. Shorter rows
// are padded with 0, an element without points gives 0, and a row whose `questions` is missing or
// not an array still gets a record of zeros. Data that is an array gives no row and does not raise
// N.
TEST(ExportsTest, CsvHasOneColumnPerElementOfTheLongestQuestionsArray) {
  struct Case {
    std::string name;
    std::vector<std::string> data;
    std::string csv;
  };
  const std::vector<Case> cases{
      {"five and three questions",
       {R"({"questions": [{"points": 1}, {"points": 2}, {"points": 3}, {"points": 4}, {"points": 5}]})",
        R"({"questions": [{"points": 6}, {"points": 7}, {"points": 8}]})"},
       "Name,Filename,q1,q2,q3,q4,q5,Total Score\n"
       "Ann Lee,ann.docx,1,2,3,4,5,15\n"
       "Ann Lee,ann.docx,6,7,8,0,0,21\n"},
      {"element without points",
       {R"({"questions": [{"points": 1}, {}]})"},
       "Name,Filename,q1,q2,Total Score\nAnn Lee,ann.docx,1,0,1\n"},
      {"questions missing or not an array",
       {R"({"questions": [{"points": 1}]})", "{}", R"({"questions": {"points": 1}})"},
       "Name,Filename,q1,Total Score\nAnn Lee,ann.docx,1,1\nAnn Lee,ann.docx,0,0\nAnn "
       "Lee,ann.docx,0,0\n"},
      {"only objects set the count",
       {R"([{"points": 1}, {"points": 2}])", R"({"questions": [{"points": 1}]})"},
       "Name,Filename,q1,Total Score\nAnn Lee,ann.docx,1,1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ProjectEntries> entries;
    for (const auto& data : c.data) entries.push_back(submission(data));
    EXPECT_EQ(generate_csv(entries).text, c.csv);
  }
}

// The counter is only ever raised: two questions lift 0 to 2 but leave 5 at 5, so one counter
// passed through every row ends at the longest length.
TEST(ExportsTest, CsvRowOnlyRaisesTheQuestionCount) {
  const auto entry = submission(R"({"questions": [{"points": 1}, {"points": 2}]})");
  std::size_t question_count = 0;
  ASSERT_TRUE(entry_csv_row(entry, question_count));
  EXPECT_EQ(question_count, 2u);

  question_count = 5;
  ASSERT_TRUE(entry_csv_row(entry, question_count));
  EXPECT_EQ(question_count, 5u);
}

// Points 5 and 3 give a recomputed total of 8. In an object `overall`, `total_score` becomes 8
// whatever it held, and a string `raw_total` gets 8 before its first '/' while keeping only the
// text up to the next '/': "7/10" gives "8/10", "a/b/c" gives "8/b", and "7" or "" give "8/". A
// non-string `raw_total` is kept, an `overall` that is not an object is kept unchanged, and a
// missing one is not added.
TEST(ExportsTest, OverallGetsTheRecomputedTotal) {
  struct Case {
    std::optional<std::string> overall;
    std::optional<std::string> exported;  // nothing: no `overall` in the export either
  };
  const std::vector<Case> cases{
      {R"({"raw_total": "7/10"})", R"({"raw_total": "8/10", "total_score": 8})"},
      {R"({"raw_total": "7"})", R"({"raw_total": "8/", "total_score": 8})"},
      {R"({"raw_total": "a/b/c"})", R"({"raw_total": "8/b", "total_score": 8})"},
      {R"({"raw_total": "7/"})", R"({"raw_total": "8/", "total_score": 8})"},
      {R"({"raw_total": ""})", R"({"raw_total": "8/", "total_score": 8})"},
      {R"({"raw_total": 7})", R"({"raw_total": 7, "total_score": 8})"},
      {R"({"raw_total": null, "total_score": "seven"})",
       R"({"raw_total": null, "total_score": 8})"},
      {R"({"comment": "ok"})", R"({"comment": "ok", "total_score": 8})"},
      {R"("7/10")", R"("7/10")"},
      {R"([{"raw_total": "7/10"}])", R"([{"raw_total": "7/10"}])"},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.overall.value_or("no overall"));
    std::string data = R"({"questions": [{"points": 5}, {"points": 3}])";
    if (c.overall) data += R"(, "overall": )" + *c.overall;
    data += "}";

    const auto element = entry_export_json(submission(data));
    ASSERT_TRUE(element);
    if (c.exported) {
      EXPECT_EQ(element->at("overall"), parsed(*c.exported));
    } else {
      EXPECT_FALSE(element->contains("overall"));
    }
  }
}

// The row's path and name replace any that the feedback holds, and are added when it has none.
TEST(ExportsTest, PathAndNameAreSetFromTheSubmission) {
  for (const std::string data :
       {R"({"path": "C:/old/essay.docx", "name": "Old Name", "questions": []})",
        R"({"questions": []})"}) {
    SCOPED_TRACE(data);
    EXPECT_EQ(entry_export_json(submission(data, "Bo Park", "/work/essays/bo.docx")),
              parsed(R"({"path": "/work/essays/bo.docx", "name": "Bo Park", "questions": []})"));
  }
}

// Valid JSON that is not an object goes into the JSON export unchanged with one warning. It gives
// no CSV row and logs nothing there, so that CSV is its header alone.
TEST(ExportsTest, FeedbackThatIsNoObjectIsExportedUnchangedAndLeftOutOfTheCsv) {
  for (const std::string data : {"[1, 2]", "5", R"("feedback")", "null"}) {
    SCOPED_TRACE(data);
    log::LogCapture capture;
    EXPECT_EQ(entry_export_json(submission(data)), parsed(data));
    EXPECT_EQ(capture.err(), kNotObjectLine);

    capture.clear();
    EXPECT_FALSE(csv_row(data));
    EXPECT_EQ(capture.err(), "");
  }
  log::LogCapture capture;
  // The pretty writer indents each level by two spaces.
  EXPECT_EQ(*generate_export_json({submission("[1, 2]")}).text, "[\n  [\n    1,\n    2\n  ]\n]");
  EXPECT_EQ(generate_csv({submission("[1, 2]")}).text, "Name,Filename,Total Score\n");
}

// "{" and "nul" are cut-off JSON and "" is not JSON, so each logs one parse error per export, in
// table order. The array "[1, 2]" adds the warning only in the JSON export, and the valid object
// logs nothing.
TEST(ExportsTest, LogLinesComeOncePerFailingSubmissionInTableOrder) {
  const std::vector entries{submission("{"), submission(R"({"questions": []})"),
                            submission("[1, 2]"), submission(""), submission("nul")};
  log::LogCapture capture;

  (void)generate_export_json(entries);
  EXPECT_EQ(capture.err(), parse_error_line("{") + std::string(kNotObjectLine) +
                               parse_error_line("") + parse_error_line("nul"));

  capture.clear();
  (void)generate_csv(entries);
  EXPECT_EQ(capture.err(), parse_error_line("{") + parse_error_line("") + parse_error_line("nul"));
}

// Keys are sorted at every level, inside arrays too, and the added path and name fall into that
// order. With no questions the total is 0, so "1/2" becomes "0/2".
TEST(ExportsTest, JsonExportSortsKeysAtEveryLevel) {
  const auto entry = submission(
      R"({"zeta": 1, "overall": {"raw_total": "1/2", "comment": "ok"}, "alpha": {"b": 2, "a": [{"y": 1, "x": {}}]}})");

  EXPECT_EQ(*generate_export_json({entry}).text, R"([
  {
    "alpha": {
      "a": [
        {
          "x": {},
          "y": 1
        }
      ],
      "b": 2
    },
    "name": "Ann Lee",
    "overall": {
      "comment": "ok",
      "raw_total": "0/2",
      "total_score": 0
    },
    "path": "/work/essays/ann.docx",
    "zeta": 1
  }
])");
}

// A document already sorted, whose `overall` matches its one question worth 3, must come back byte
// for byte.
TEST(ExportsTest, JsonExportKeepsAnAlreadySortedDocument) {
  const std::string sorted = R"({
  "name": "Ann Lee",
  "overall": {
    "raw_total": "3/4",
    "total_score": 3
  },
  "path": "/work/essays/ann.docx",
  "questions": [
    {
      "comment": "good",
      "points": 3
    }
  ]
})";
  EXPECT_EQ(*json::to_pretty_json(*entry_export_json(submission(sorted))), sorted);
}

// Each number keeps its kind: an unsigned value above the int64 range and INT64_MIN stay integers,
// 2.0 keeps its fraction, and 1e2 is written back as the double 100.0, not 100.
TEST(ExportsTest, JsonExportKeepsTheKindOfEachNumber) {
  const auto entry = submission(
      R"({"big": 18446744073709551615, "neg": -9223372036854775808, "two": 2.0, "hundred": 1e2, "half": 0.5})");

  EXPECT_EQ(*json::to_pretty_json(*entry_export_json(entry)), R"({
  "big": 18446744073709551615,
  "half": 0.5,
  "hundred": 100.0,
  "name": "Ann Lee",
  "neg": -9223372036854775808,
  "path": "/work/essays/ann.docx",
  "two": 2.0
})");
}

// A field is quoted only when it holds a comma, quote, line feed or carriage return, and inner
// quotes are doubled. Filename is the text after the path's last '/', so "/" and "" both give an
// empty field. Each record ends with 0 because "{}" has no questions.
TEST(ExportsTest, CsvQuotesOnlyFieldsThatNeedIt) {
  struct Case {
    std::string name;
    std::string path;
    std::string record;
  };
  const std::vector<Case> cases{
      {"Ann Lee", "/work/essays/ann.docx", "Ann Lee,ann.docx,0\n"},
      {"Lee, Ann", "/work/essays/ann.docx", "\"Lee, Ann\",ann.docx,0\n"},
      {"Ann \"Al\" Lee", "/work/essays/ann.docx", "\"Ann \"\"Al\"\" Lee\",ann.docx,0\n"},
      {"Ann\nLee", "/work/essays/ann.docx", "\"Ann\nLee\",ann.docx,0\n"},
      {"Ann\rLee", "/work/essays/ann.docx", "\"Ann\rLee\",ann.docx,0\n"},
      {"Ann Lee", "/work/essays/lee, ann.docx", "Ann Lee,\"lee, ann.docx\",0\n"},
      {"", "/work/essays/ann.docx", ",ann.docx,0\n"},
      {"Ann Lee", "/", "Ann Lee,,0\n"},
      {"Ann Lee", "", "Ann Lee,,0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " | " + c.path);
    EXPECT_EQ(generate_csv({submission("{}", c.name, c.path)}).text,
              "Name,Filename,Total Score\n" + c.record);
  }
}

}  // namespace
}  // namespace tallisk::store
