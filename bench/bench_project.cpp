/*
 * Builds, once per requested size, a benchmark project of marked submissions and keeps it for the
 * life of the process. build draws names, question counts, points and comments from one fixed-seed
 * generator and calls feedback once per row for that row's JSON and score, so everything but the
 * ids from store::new_prefixed_id repeats from run to run. bench_project caches each size in a map
 * and hands out references into it.
 */
#include "bench_project.hpp"

#include "store/ids.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>

namespace tallisk::bench {
namespace {

constexpr std::array<std::string_view, 8> kFirstNames = {"Amelia", "Noah",  "Priya", "Mateo",
                                                         "Chloé",  "Kenji", "Zara",  "Oskar"};
constexpr std::array<std::string_view, 8> kLastNames = {
    "Hart", "Okafor", "Nguyen", "Silva", "Müller", "Takahashi", "Brown", "Lindqvist"};
constexpr std::array<std::string_view, 6> kComments = {
    "Clear method; the last step drops a sign.",
    "Correct answer, but the working is hard to follow.",
    "Units are missing from the final value.",
    "Good use of the formula sheet.",
    "Diagram is labelled; the scale is not.",
    "Only the first half is answered.",
};

struct Feedback {
  std::string text;
  std::int64_t total = 0;
};

// Each question gets a maximum of 2 to 6 points and a score from 0 to that maximum; e.g. maxima 4,
// 2, 6 with points 3, 0, 5 give total_score 8 and raw_total "8/12", and the 8 is returned beside
// the compact JSON text.
Feedback feedback(std::mt19937& random, std::size_t questions) {
  std::uniform_int_distribution<int> max_points(2, 6);
  std::uniform_int_distribution<std::size_t> comment(0, kComments.size() - 1);
  nlohmann::json items = nlohmann::json::array();
  std::int64_t total = 0, maximum = 0;
  for (std::size_t q = 1; q <= questions; ++q) {
    const int out_of = max_points(random);
    const int points = std::uniform_int_distribution<int>(0, out_of)(random);
    total += points;
    maximum += out_of;
    items.push_back({{"question", "Q" + std::to_string(q)},
                     {"points", points},
                     {"max_points", out_of},
                     {"feedback", kComments[comment(random)]}});
  }
  const nlohmann::json document = {
      {"questions", std::move(items)},
      {"overall",
       {{"total_score", total},
        {"raw_total", std::to_string(total) + "/" + std::to_string(maximum)},
        {"summary", kComments[comment(random)]}}},
  };
  return {document.dump(), total};
}

ProjectFile build(std::size_t rows) {
  // A fixed seed, so the draws, and with them every name, mark and comment, are the same on each
  // run.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> first(0, kFirstNames.size() - 1),
      last(0, kLastNames.size() - 1);
  std::uniform_int_distribution<std::size_t> questions(3, 4);

  ProjectFile project;
  project.is_ref_saved = true;
  project.name = "Year 9 Forces Test";
  project.class_name = "9P2 Physics";
  project.id = store::new_prefixed_id("WORK_");
  project.created_at = "1718090000";
  project.class_id = store::new_prefixed_id("CLS_");
  project.submissions.reserve(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    ProjectEntries& entry = project.submissions.emplace_back();
    entry.id = store::new_prefixed_id("ATT_");
    entry.sid = store::new_prefixed_id("SUB_");
    entry.is_uploaded = true;
    entry.is_marked = true;
    // Rows 0, 3, 6 and so on count as auto-named, and the rest as having saved names.
    entry.is_name_saved = i % 3 != 0;
    entry.is_auto_name = i % 3 == 0;
    entry.name =
        std::string(kFirstNames[first(random)]) + " " + std::string(kLastNames[last(random)]);
    // Numbering from 100000 gives each path the same length up to 900,000 rows; e.g. row 0 is
    // scan_100000.pdf.
    entry.path =
        "/home/teacher/Documents/Scans/9P2 Forces/scan_" + std::to_string(100000 + i) + ".pdf";
    Feedback marked = feedback(random, questions(random));
    entry.data = std::move(marked.text);
    entry.score = marked.total;
  }
  return project;
}

}  // namespace

// std::map keeps its elements in place on insertion, so a reference returned for one size stays
// valid after other sizes are built.
const ProjectFile& bench_project(std::size_t rows) {
  static std::map<std::size_t, ProjectFile> built;
  auto found = built.find(rows);
  if (found == built.end()) found = built.emplace(rows, build(rows)).first;
  return found->second;
}

}  // namespace tallisk::bench
