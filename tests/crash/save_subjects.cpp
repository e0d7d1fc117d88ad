/*
 * Builds the content of every numbered version of the project, settings and export files, and
 * wraps each of the program's store calls as a Subject for the save loop. The marked rows are
 * generated once from a fixed seed and cached, so each version only picks a prefix of them and
 * changes a few fields. A save reports success exactly as the store does: through the last notice
 * it gave for the project and settings files, and through the returned value for the exports.
 * subjects_of maps a kind name to a fixed, ordered array of these subjects.
 */
#include "tests/crash/save_subjects.hpp"

#include "platform/fs/files.hpp"
#include "store/exports.hpp"
#include "store/notices.hpp"
#include "store/project_file.hpp"
#include "store/settings_file.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <random>
#include <vector>

namespace tallisk::crash {
namespace {

constexpr std::string_view kProjectName = "Year 10 Mechanics Mock";
constexpr std::size_t kRows = 300;
constexpr std::size_t kFewerRows = 240;

constexpr std::array<std::string_view, 6> kStudents = {
    "Amelia Hart", "Noah Okafor", "Priya Nguyen", "Mateo Silva", "Chloé Müller", "Kenji Brown"};
constexpr std::array<std::string_view, 4> kRemarks = {
    "Correct method; the final step drops a sign.", "Units are missing from the answer.",
    "Clear diagram, \"good\" labels.", "Only the first part is answered."};

// Builds one row's feedback as compact JSON: 3 to 6 questions, each marked out of 2 to 6 points.
// For example, 2/4 and 3/5 give total_score 5 and raw_total "5/9".
std::string feedback(std::mt19937& random) {
  std::uniform_int_distribution<int> out_of(2, 6), remark(0, kRemarks.size() - 1), questions(3, 6);
  nlohmann::json items = nlohmann::json::array();
  int total = 0, maximum = 0;
  for (int q = questions(random); q > 0; --q) {
    const int max_points = out_of(random);
    // Points are drawn from 0 up to that question's maximum, so the total never exceeds the
    // maximum.
    const int points = std::uniform_int_distribution<int>(0, max_points)(random);
    total += points;
    maximum += max_points;
    items.push_back(
        {{"points", points}, {"max_points", max_points}, {"feedback", kRemarks[remark(random)]}});
  }
  return nlohmann::json{
      {"questions", std::move(items)},
      {"overall", {{"total_score", total}, {"raw_total", fmt::format("{}/{}", total, maximum)}}}}
      .dump();
}

// Built on the first call and shared afterwards, from a fixed seed, so repeated calls in a process
// return identical rows.
const std::vector<ProjectEntries>& marked_rows() {
  static const std::vector<ProjectEntries> rows = [] {
    std::mt19937 random(1103);
    std::vector<ProjectEntries> made(kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
      ProjectEntries& row = made[i];
      // Zero-padded to 32 hex digits; consecutive indices give consecutive values, so no two rows
      // share an id or sid.
      row.id = fmt::format("ATT_{:032x}", 0xa77000 + i);
      row.sid = fmt::format("SUB_{:032x}", 0x5ab000 + i);
      row.is_uploaded = row.is_marked = row.is_name_saved = true;
      row.path = fmt::format("/home/teacher/Scans/10M mock/scan_{:04}.pdf", i);
      row.name = kStudents[i % kStudents.size()];
      row.data = feedback(random);
      // Read back from the JSON just generated, so score always equals the row's
      // overall.total_score.
      row.score = nlohmann::json::parse(row.data)["overall"]["total_score"].get<std::int64_t>();
    }
    return made;
  }();
  return rows;
}

// Records whether the store told of success, as the page would show it.
struct Outcome {
  bool succeeded = false;
  // The callback captures this, so the Outcome must outlive the returned Notices. Each notice
  // overwrites succeeded, so a later non-success notice clears an earlier success.
  store::Notices notices() {
    return store::Notices(
        [this](std::string_view kind, std::string_view) { succeeded = kind == "success"; });
  }
};

std::string project_path(const std::string& folder) {
  return fs::join(folder, fmt::format("{}.bvp", kProjectName));
}
std::string settings_path(const std::string& folder) { return fs::join(folder, "config.bvc"); }
std::string json_path(const std::string& folder) {
  return fs::join(folder, fmt::format("{}.json", kProjectName));
}
std::string csv_path(const std::string& folder) {
  return fs::join(folder, fmt::format("{}.csv", kProjectName));
}

bool save_project(const std::string& folder, std::uint64_t version) {
  Outcome outcome;
  // The third argument is true only on odd versions, so successive versions alternate between the
  // two kinds of project save.
  store::save_project_file(folder, project_version(version), version % 2 == 1, outcome.notices());
  return outcome.succeeded;
}

bool save_settings(const std::string& folder, std::uint64_t version) {
  Outcome outcome;
  store::save_config(folder, settings_version(version), outcome.notices());
  return outcome.succeeded;
}

bool export_json(const std::string& folder, std::uint64_t version) {
  // The export's location is given by the project file's path, not by json_path; success means
  // write_export returned a value.
  return store::write_export(project_path(folder), "json", export_json_version(version))
      .has_value();
}

bool export_csv(const std::string& folder, std::uint64_t version) {
  return store::write_export(project_path(folder), "csv", export_csv_version(version)).has_value();
}

constexpr std::array kProjectSubjects = {Subject{"project", project_path, save_project}};
constexpr std::array kSettingsSubjects = {Subject{"settings", settings_path, save_settings}};
// The export kind writes JSON before CSV for each version.
constexpr std::array kExportSubjects = {Subject{"json", json_path, export_json},
                                        Subject{"csv", csv_path, export_csv}};

}  // namespace

ProjectFile project_version(std::uint64_t version) {
  ProjectFile project;
  project.is_ref_saved = true;
  project.name = kProjectName;
  project.class_name = "10M Physics";
  project.id = "WORK_0f1e2d3c4b5a69788796a5b4c3d2e1f0";
  // Offset by the version, so every version has a different created_at.
  project.created_at = std::to_string(1767225600 + version);
  project.class_id = "CLS_4417";
  const auto& rows = marked_rows();
  // Odd versions take all 300 rows and even versions take the first 240, so consecutive saves grow
  // and shrink the file.
  project.submissions.assign(rows.begin(), rows.begin() + (version % 2 == 1 ? kRows : kFewerRows));
  // This changes only the copy, not the cached rows, and it makes two versions of the same parity
  // differ.
  project.submissions.front().name = fmt::format("Amelia Hart (resit {})", version);
  return project;
}

AppConfig settings_version(std::uint64_t version) {
  const bool odd = version % 2 == 1;
  AppConfig settings;
  settings.project_folder =
      odd ? "/home/teacher/Marking" : "/home/teacher/Marking/Spring term 2027/10M";
  // The nested width pads the version in hex: version 3 gives "vk_" plus 40 digits ending in 3,
  // and version 26 gives 24 digits ending in "1a".
  settings.api_key = fmt::format("vk_{:0{}x}", version, odd ? 40 : 24);
  settings.user_email =
      fmt::format("teacher.{}@school{}.example", version, odd ? ".westfield" : "");
  settings.s3_end_point = "https://storage.school.example";
  settings.s3_region = "eu-west-2";
  settings.s3_access_key = "AKMA0THMEHHW2FRY";
  settings.s3_secret_key = fmt::format("secret-{}", version);
  return settings;
}

std::string export_json_version(std::uint64_t version) {
  auto document = store::generate_export_json(project_version(version).submissions).text;
  // If no document is produced, the export becomes an empty string.
  return document ? std::move(*document) : std::string();
}

std::string export_csv_version(std::uint64_t version) {
  return store::generate_csv(project_version(version).submissions).text;
}

std::span<const Subject> subjects_of(std::string_view kind) {
  if (kind == "project") return kProjectSubjects;
  if (kind == "settings") return kSettingsSubjects;
  if (kind == "exports") return kExportSubjects;
  // An unknown kind yields an empty span, which the save loop treats as a usage error.
  return {};
}

}  // namespace tallisk::crash
