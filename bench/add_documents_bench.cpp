// Adding a folder of 5,000 documents (in 50 subfolders, beside 500 files of other kinds) to a
// project of 1,000 rows: the walk alone, and the whole press of Add documents from the picker's
// answer to the rows appended, rendered with a plain stand-in table, diffed and sent to the page
// as one batch.
#include "platform/fs/pickers.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/testing/provided.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"
#include "store/document_walk.hpp"
#include "view/workspace/add_documents.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tallisk::bench {
namespace {

namespace stdfs = std::filesystem;
using namespace tallisk::ui;
using workspace::Entries;

const stdfs::path& document_folder() {
  static const stdfs::path folder = [] {
    const stdfs::path root =
        stdfs::temp_directory_path() / ("add_documents_bench-" + std::to_string(::getpid()));
    const char* kinds[] = {".pdf", ".docx", ".txt", ".PNG", ".jpg"};
    for (int sub = 0; sub < 50; ++sub) {
      const stdfs::path inside = root / ("class " + std::to_string(sub));
      stdfs::create_directories(inside);
      for (int n = 0; n < 100; ++n) {
        std::ofstream(inside /
                      ("essay_" + std::to_string(sub) + "_" + std::to_string(n) + kinds[n % 5]))
            << "x";
      }
      for (int n = 0; n < 10; ++n)
        std::ofstream(inside / ("scan_" + std::to_string(n) + ".jpeg")) << "x";
    }
    return root;
  }();
  return folder;
}

struct RemoveFolder {
  ~RemoveFolder() {
    std::error_code ignored;
    stdfs::remove_all(document_folder(), ignored);
  }
};

Entries existing_rows() {
  Entries rows(1000);
  for (std::size_t n = 0; n < rows.size(); ++n) {
    rows[n].id = "ATT_" + std::to_string(n);
    rows[n].sid = "SUB_" + std::to_string(n);
    rows[n].path = "/home/teacher/last term/report_" + std::to_string(n) + ".pdf";
  }
  return rows;
}

void BM_WalkDocuments(benchmark::State& state) {
  std::vector<std::string> known;
  for (const ProjectEntries& row : existing_rows()) known.push_back(row.path);
  const std::string folder = document_folder().string();
  for (auto _ : state) {
    store::DocumentWalk walk = store::walk_documents(folder, known);
    if (walk.rows.size() != 5000) state.SkipWithError("expected 5000 new rows");
    benchmark::DoNotOptimize(walk);
  }
}
BENCHMARK(BM_WalkDocuments)->Unit(benchmark::kMillisecond);

// A stand-in for the submissions table: one row per entry with its position and path.
Element stand_in_page() {
  const auto entries = use_signal(existing_rows());
  provide_context(entries);
  Children rows;
  const Entries& all = entries.read();
  rows.reserve(all.size());
  for (std::size_t n = 0; n < all.size(); ++n) {
    rows.push_back(
        tr(td(std::to_string(n + 1)).cls(all[n].is_new ? "text-end bg-warning" : "text-end "),
           td(div(a(all[n].path).cls("text-decoration-underline"))
                  .cls("text-truncate col-10")
                  .title(all[n].path))));
  }
  return div(button("Add documents").id("add").on_click(workspace::on_add_documents),
             table(tbody(std::move(rows))).cls("table table-striped table-hover"));
}

void BM_AddDocumentsToTheTable(benchmark::State& state) {
  const std::string folder = document_folder().string();
  ui::testing::Provided parts;
  parts.provide(fs::Pickers{
      .folder = [folder](fs::FolderPickRequest) -> asio::awaitable<std::optional<std::string>> {
        co_return folder;
      }});
  log::LogCapture lines;  // 5,000 "File picked" lines, kept off the terminal
  for (auto _ : state) {
    state.PauseTiming();
    auto page = std::make_unique<testing::TestPage>(parts.around(stand_in_page));
    lines.clear();
    // Timed up to the frame's batch for the page; the test page's own copy of the page, and
    // its check against the tree, are not the program's work.
    page->hold_batches(true);
    state.ResumeTiming();
    page->click("#add");
    state.PauseTiming();
    page->hold_batches(false);
    if (page->count("tr") != 6000) state.SkipWithError("expected 6000 rows on the page");
    page.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AddDocumentsToTheTable)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tallisk::bench

int main(int argc, char** argv) {
  tallisk::bench::RemoveFolder remove_at_exit;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
