// The two result exports of a project: one JSON document holding every submission's feedback
// with its path, name and recomputed totals, and one CSV table of points per question.
#pragma once

#include "model/records.hpp"
#include "platform/fs/files.hpp"
#include "platform/json/write.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallisk::store {

// One row of the CSV table.
struct CsvRow {
  std::string name;
  std::string file_name;
  std::map<std::size_t, std::int64_t> points;  // by question index from 0; only points that count
  std::int64_t total = 0;
};

// The submission's element of the JSON export, or nothing when `data` is not JSON (logged).
// An object gets `path`, `name` and the recomputed `overall` totals; any other value is kept
// as it is, with a warning.
std::optional<nlohmann::json> entry_export_json(const ProjectEntries& entry);

// The submission's CSV row, or nothing when `data` is not a JSON object (not JSON is logged).
// Raises `question_count` to the length of the submission's `questions` array.
std::optional<CsvRow> entry_csv_row(const ProjectEntries& entry, std::size_t& question_count);

// Whether `data` holds feedback: one JSON object, as the service's parsed feedback is. An
// unmarked row's empty `data` does not, nor does an error page or a cut-off reply stored in its
// place when the feedback request went wrong.
bool holds_feedback(std::string_view data);

// The table's rows an export left out, by whether they are marked: a marked one lacks only its
// feedback, which a sync fetches again.
struct LeftOut {
  std::size_t unmarked = 0;
  std::size_t marked = 0;

  void add(const ProjectEntries& row) { ++(row.is_marked ? marked : unmarked); }
  std::size_t total() const { return unmarked + marked; }
  friend bool operator==(const LeftOut&, const LeftOut&) = default;
};

template <class Document>
struct ExportDocument {
  Document text;
  LeftOut left_out{};
};

// The CSV document: header, then one record per row of entry_csv_row, each ending with "\n".
// Our CSV writer cannot fail.
ExportDocument<std::string> generate_csv(const std::vector<ProjectEntries>& entries);

// The JSON export document: the array of entry_export_json values in table order, pretty-written.
ExportDocument<json::Written> generate_export_json(const std::vector<ProjectEntries>& entries);

// Writes an export document beside the project's file, named as that file is with the
// extension in place of its own ("Essay (9E).bvp" gives "Essay (9E).csv"), the way the project
// file is written: whole through a temporary file of its own, the owner's alone (it holds
// students' names and marks), and never into what stood at the name, be it a link, a FIFO or
// another user's file. Returns the file's path; a failure leaves the earlier export as it was.
Result<std::string, fs::IoError> write_export(std::string_view project_file,
                                              std::string_view extension,
                                              std::string_view document);

}  // namespace tallisk::store
