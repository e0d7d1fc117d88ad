// Writes the sealed seeds of corpus/project_file under the compiled-in FILE_KEY (README.md):
//   sealed_project.bvp   what save_project_file writes with encryption on
//   sealed_raw_json.bvp  sealed JSON that was never compressed, which the reader still takes
#include "platform/fs/files.hpp"
#include "platform/json/write.hpp"
#include "store/project_file.hpp"
#include "store/sealed.hpp"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace {

// Builds the project written to both seeds: a name, class, ids and creation time, plus one marked
// and one queued submission.
tallisk::ProjectFile seed_project() {
  tallisk::ProjectFile project;
  project.is_ref_saved = true;
  project.name = "sealed_project";
  project.class_name = "Year 9 Physics";
  project.id = "WORK_3f2a9c0d8e7b4a6f9b1c2d3e4f5a6b7c";
  project.created_at = "1718000000";
  project.class_id = "CLS_0a1b2c3d4e5f40718293a4b5c6d7e8f9";

  tallisk::ProjectEntries marked;
  marked.id = "ATT_9e8d7c6b5a4940328172635445362718";
  marked.sid = "SUB_1a2b3c4d5e6f47a8b9c0d1e2f3a4b5c6";
  marked.is_uploaded = true;
  marked.is_marked = true;
  marked.is_name_saved = true;
  // The quote and backslash must be escaped by the JSON writer, and the non-ASCII letter must
  // survive sealing and compression byte for byte.
  marked.path = "/home/teacher/scans/Ana \"Li\" \\ é.pdf";
  marked.name = "Ana Li";
  marked.score = 7;
  marked.data =
      R"({"questions":[{"title":"Q1","points":4,"max_points":5,"feedback":"Units missing."},)"
      R"({"title":"Q2","points":3,"max_points":5,"feedback":"Good \u00e9 \ud83d\ude00"}],)"
      R"("overall":{"total_score":7,"raw_total":"7/10"}})";

  // The queued entry leaves name, score and data at their defaults, so the seed also carries unset
  // fields next to set ones.
  tallisk::ProjectEntries queued;
  queued.id = "ATT_0f1e2d3c4b5a49687766554433221100";
  queued.sid = "SUB_ffeeddccbbaa49887766554433221100";
  queued.is_queued = true;
  queued.is_new = true;
  queued.path = "/home/teacher/scans/unnamed.pdf";
  queued.is_auto_name = true;

  project.submissions = {marked, queued};
  return project;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument, the output folder; anything else prints usage and exits with 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const tallisk::ProjectFile project = seed_project();
  // The save reports its failures only in the log.
  tallisk::store::save_project_file(folder, project, true, tallisk::store::Notices{});
  // The save is judged only by whether its file, named after the project plus ".bvp", can be read
  // back; otherwise exit 1.
  if (!tallisk::fs::read_file(tallisk::fs::join(folder, project.name + ".bvp"))) return 1;

  // Seals the plain JSON directly, skipping the compression step that save_project_file applies.
  const std::string json = *tallisk::json::to_json(project);
  const auto sealed = tallisk::store::seal_with_file_key(
      std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
  // A failure to seal or to write the second seed also exits with 1.
  if (!sealed) return 1;
  if (!tallisk::fs::write_file(tallisk::fs::join(folder, "sealed_raw_json.bvp"), *sealed,
                               tallisk::fs::Access::by_umask))
    return 1;
  return 0;
}
