/*
 * Turns project entries into export documents. Each entry's data string is parsed as feedback JSON
 * and its integer question points are summed; the result becomes either a pretty JSON array or a
 * CSV table. Entries that cannot be used go into a LeftOut list, and the export carries on. The
 * JSON form adds the entry's path and name and rewrites overall.total_score and raw_total from the
 * summed points. write_export puts a finished document beside the project file by way of a
 * temporary file.
 */
#include "store/exports.hpp"

#include "platform/fs/files.hpp"
#include "platform/fs/replace.hpp"
#include "platform/json/read.hpp"
#include "platform/json/write.hpp"
#include "platform/log/log.hpp"
#include "store/project_named_file.hpp"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

namespace tallisk::store {
namespace {

// The feedback stored in `data`, or nothing (with the log line) when it is not one JSON value;
// an unmarked submission's empty `data` lands here too.
std::optional<nlohmann::json> read_feedback(const ProjectEntries& entry) {
  auto value = json::parse_value(entry.data);
  if (!value) {
    log::err("Error parsing data string for entry: {}", value.error().display());
    return std::nullopt;
  }
  return std::move(*value);
}

// Only integers written without fraction or exponent that fit into i64 count; the reader keeps
// those as number_integer, or as number_unsigned when not negative.
std::optional<std::int64_t> counted_points(const nlohmann::json& question) {
  // A question that is not an object, or has no points, adds nothing to the total but still counts
  // in question_count.
  if (!question.is_object()) return std::nullopt;
  const auto points = question.find("points");
  if (points == question.end()) return std::nullopt;
  if (points->is_number_unsigned()) {
    const auto value = points->get<std::uint64_t>();
    // For example, 9223372036854775808 is read as unsigned but exceeds the i64 maximum, so it is
    // left out.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  // Negative integers such as -3 pass here. A float such as 2.5 fails both checks and does not
  // count.
  if (points->is_number_integer()) return points->get<std::int64_t>();
  return std::nullopt;
}

// The total wraps modulo 2^64 rather than saturating: that way it is exact whenever the true
// sum fits into i64, in whatever order the questions come.
std::int64_t wrapping_add(std::int64_t a, std::int64_t b) {
  // The addition is done in unsigned form, where overflow wraps instead of being undefined.
  // Example with max, 1, -1: max+1 wraps to min, then min-1 wraps back to max, which is the true
  // sum.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

struct QuestionScores {
  // Keyed by question index and only for counted questions, so a missing index means that
  // question's points did not count.
  std::map<std::size_t, std::int64_t> points;
  std::int64_t total = 0;
  std::size_t question_count = 0;  // every element, whether its points count or not
};

QuestionScores score_questions(const nlohmann::json& feedback) {
  QuestionScores scores;
  const auto questions = feedback.find("questions");
  // A missing or non-array questions field leaves the count and the total at 0.
  if (questions == feedback.end() || !questions->is_array()) return scores;
  scores.question_count = questions->size();
  for (std::size_t i = 0; i < questions->size(); ++i) {
    if (const auto points = counted_points((*questions)[i])) {
      scores.points.emplace(i, *points);
      scores.total = wrapping_add(scores.total, *points);
    }
  }
  return scores;
}

// "7/10" -> "8/10", "7" -> "8/", "a/b/c" -> "8/b": the maximum is the piece after the first slash.
std::string rewritten_raw_total(std::string_view old_text, std::int64_t total) {
  std::string_view maximum;
  if (const auto slash = old_text.find('/'); slash != std::string_view::npos) {
    maximum = old_text.substr(slash + 1);
    maximum = maximum.substr(0, maximum.find('/'));
  }
  std::string text = std::to_string(total);
  text += '/';
  text += maximum;
  return text;
}

void update_overall(nlohmann::json& overall, std::int64_t total) {
  // Set whenever overall is an object, even when no question counted, in which case it is 0.
  overall["total_score"] = total;
  const auto raw_total = overall.find("raw_total");
  if (raw_total != overall.end() && raw_total->is_string()) {
    *raw_total = rewritten_raw_total(raw_total->get_ref<const std::string&>(), total);
  }
}

void append_csv_field(std::string& out, std::string_view field) {
  // Fields without a comma, quote, CR or LF are written bare. Others are quoted with inner quotes
  // doubled: Lee, "Jo" becomes "Lee, ""Jo""".
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::optional<nlohmann::json> entry_export_json(const ProjectEntries& entry) {
  auto feedback = read_feedback(entry);
  if (!feedback) return std::nullopt;
  // A valid non-object, such as an array or a number, is exported unchanged with a warning and is
  // not left out.
  if (!feedback->is_object()) {
    log::err("Warning: 'data' field was not a JSON object, could not inject path/name.");
    return feedback;
  }
  (*feedback)["path"] = entry.path;
  (*feedback)["name"] = entry.name;
  const auto overall = feedback->find("overall");
  if (overall != feedback->end() && overall->is_object()) {
    update_overall(*overall, score_questions(*feedback).total);
  }
  return feedback;
}

std::optional<CsvRow> entry_csv_row(const ProjectEntries& entry, std::size_t& question_count) {
  const auto feedback = read_feedback(entry);
  // CSV needs an object, so a non-object is left out here even though the JSON export keeps it.
  if (!feedback || !feedback->is_object()) return std::nullopt;
  auto scores = score_questions(*feedback);
  // question_count is shared across all entries and only grows, so it ends at the longest
  // questions array among the rows.
  question_count = std::max(question_count, scores.question_count);
  return CsvRow{entry.name, fs::file_name(entry.path), std::move(scores.points), scores.total};
}

bool holds_feedback(std::string_view data) {
  const auto value = json::parse_value(data);
  return value && value->is_object();
}

ExportDocument<std::string> generate_csv(const std::vector<ProjectEntries>& entries) {
  std::size_t question_count = 0;
  std::vector<CsvRow> rows;
  rows.reserve(entries.size());
  LeftOut left_out;
  for (const auto& entry : entries) {
    if (auto row = entry_csv_row(entry, question_count)) {
      rows.push_back(std::move(*row));
    } else {
      left_out.add(entry);
    }
  }

  // The header is built after every row is scored because its q columns depend on the final count.
  // For example, counts 2 and 3 give Name,Filename,q1,q2,q3,Total Score.
  std::string out = "Name,Filename,";
  for (std::size_t k = 1; k <= question_count; ++k) {
    out += 'q';
    out += std::to_string(k);
    out += ',';
  }
  out += "Total Score\n";

  for (const auto& row : rows) {
    append_csv_field(out, row.name);
    out += ',';
    append_csv_field(out, row.file_name);
    out += ',';
    for (std::size_t i = 0; i < question_count; ++i) {
      const auto points = row.points.find(i);
      // A column where this row has no counted points prints 0, including columns past its own
      // array; the total is left as it is.
      out += std::to_string(points == row.points.end() ? 0 : points->second);
      out += ',';
    }
    out += std::to_string(row.total);
    out += '\n';
  }
  return {std::move(out), left_out};
}

ExportDocument<json::Written> generate_export_json(const std::vector<ProjectEntries>& entries) {
  auto document = nlohmann::json::array();
  LeftOut left_out;
  for (const auto& entry : entries) {
    if (auto element = entry_export_json(entry)) {
      document.push_back(std::move(*element));
    } else {
      left_out.add(entry);
    }
  }
  return {json::to_pretty_json(document), left_out};
}

Result<std::string, fs::IoError> write_export(std::string_view project_file,
                                              std::string_view extension,
                                              std::string_view document) {
  // On failure the I/O error is returned and nothing is reported as written; on success the caller
  // gets the path the document went to.
  std::string path = project_sibling_file(project_file, extension);
  if (auto replaced = fs::replace_via_tmp(
          path, {reinterpret_cast<const std::uint8_t*>(document.data()), document.size()});
      !replaced) {
    return fail(std::move(replaced.error().error));
  }
  return path;
}

}  // namespace tallisk::store
