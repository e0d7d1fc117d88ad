// Saving and opening the project of 10,000 and of 2,000 rows (the benchmark's argument): the plain
// JSON text both ways, the encrypted file both ways, and gzip level 9 alone on the same JSON bytes
// as the yardstick for the save.
#include "bench_project.hpp"

#include "platform/crypto/gzip.hpp"
#include "platform/fs/files.hpp"
#include "platform/json/debug_text.hpp"
#include "platform/json/read.hpp"
#include "platform/json/write.hpp"
#include "platform/log/log.hpp"
#include "store/app_state.hpp"
#include "store/project_file.hpp"
#include "store/project_named_file.hpp"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tallisk::bench {
namespace {

std::size_t rows_of(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0));
}

const std::string& project_json(std::size_t rows) {
  static std::map<std::size_t, std::string> texts;
  auto found = texts.find(rows);
  if (found == texts.end()) found = texts.emplace(rows, *json::to_json(bench_project(rows))).first;
  return found->second;
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A fresh folder under the system temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    path_ = (std::filesystem::temp_directory_path() / "tallisk-bench.XXXXXX").string();
    if (mkdtemp(path_.data()) == nullptr)
      throw std::runtime_error("cannot create a temporary folder");
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Saves and opens report to the log (the notices are dropped); neither is what is measured.
class Quiet {
 public:
  Quiet() = default;
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  log::LogCapture log_;
};

class NoPage final : public store::ProjectOpenView {
 public:
  void set_file_open(std::string) override {}
  void navigate_to(Route) override {}
};

void write_plain_json(benchmark::State& state) {
  const ProjectFile& project = bench_project(rows_of(state));
  for (auto _ : state) {
    benchmark::DoNotOptimize(*json::to_json(project));
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * project_json(rows_of(state)).size()));
}
BENCHMARK(write_plain_json)->Arg(kRows)->Arg(2'000)->Unit(benchmark::kMillisecond);

void read_plain_json(benchmark::State& state) {
  const std::string& text = project_json(rows_of(state));
  for (auto _ : state) {
    auto project = json::from_json<ProjectFile>(text);
    if (!project) state.SkipWithError("the project JSON does not read");
    benchmark::DoNotOptimize(project);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(read_plain_json)->Arg(kRows)->Arg(2'000)->Unit(benchmark::kMillisecond);

// What the save pays on top of the JSON writing: it cannot be cheaper than this.
void gzip_level_9(benchmark::State& state) {
  const auto bytes = bytes_of(project_json(rows_of(state)));
  std::size_t compressed = 0;
  for (auto _ : state) {
    crypto::GzipEncoder encoder;
    if (!encoder.write(bytes)) state.SkipWithError("compression failed");
    auto stream = encoder.finish();
    if (!stream) state.SkipWithError("compression failed");
    compressed = stream->size();
    benchmark::DoNotOptimize(stream);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["json_bytes"] = static_cast<double>(bytes.size());
  state.counters["gzip_bytes"] = static_cast<double>(compressed);
}
BENCHMARK(gzip_level_9)->Arg(kRows)->Arg(2'000)->Unit(benchmark::kMillisecond);

void save_encrypted(benchmark::State& state) {
  const TempFolder folder;
  const Quiet quiet;
  const ProjectFile& saved = bench_project(rows_of(state));
  for (auto _ : state) {
    // The copy belongs to the caller: the save takes the project by value.
    state.PauseTiming();
    std::optional<ProjectFile> project = saved;
    state.ResumeTiming();
    store::save_project_file(folder.path(), std::move(project), true, store::Notices{});
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * project_json(rows_of(state)).size()));
  const auto file = fs::read_file(fs::join(folder.path(), saved.name + ".bvp"));
  if (!file) {
    state.SkipWithError("the save wrote no file");
    return;
  }
  state.counters["file_bytes"] = static_cast<double>(file->size());
}
BENCHMARK(save_encrypted)->Arg(kRows)->Arg(2'000)->Unit(benchmark::kMillisecond);

// The debug text of the whole project that the toolbar's save prints before it writes the file.
void project_debug_text(benchmark::State& state) {
  const ProjectFile& project = bench_project(rows_of(state));
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string text = json::debug_text(project);
    size = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["text_bytes"] = static_cast<double>(size);
}
BENCHMARK(project_debug_text)->Arg(kRows)->Arg(2'000)->Unit(benchmark::kMillisecond);

// A new project's first save, the reference's plain one of a project without rows yet, when the
// first `taken` of its file names stand in the folder already: one exclusive creation is tried
// per name.
void save_new_plain(benchmark::State& state) {
  const TempFolder folder;
  const Quiet quiet;
  ProjectFile project = bench_project(kRows);
  project.submissions.clear();
  const auto taken = static_cast<std::size_t>(state.range(0));
  for (std::size_t choice = 0; choice < taken; ++choice) {
    const std::string name =
        store::project_file_choice(project.name, project.class_name, choice, "bvp");
    if (!fs::write_file(fs::join(folder.path(), name), {}, fs::Access::owner_only))
      throw std::runtime_error("cannot make the files that stand at the names");
  }
  for (auto _ : state) {
    const auto written = store::save_new_project_file(folder.path(), project, false, {});
    state.PauseTiming();
    if (!written) {
      state.SkipWithError("the new project's file was not written");
      break;
    }
    fs::remove_quietly(*written);
    state.ResumeTiming();
  }
  state.counters["names_taken"] = static_cast<double>(taken);
}
BENCHMARK(save_new_plain)->Arg(0)->Arg(20)->Unit(benchmark::kMicrosecond);

void open_encrypted(benchmark::State& state) {
  const TempFolder folder;
  const Quiet quiet;
  const std::size_t rows = rows_of(state);
  store::save_project_file(folder.path(), bench_project(rows), true, store::Notices{});
  const std::string path = fs::join(folder.path(), bench_project(rows).name + ".bvp");
  NoPage page;
  store::APP_PROJECT.replace(ProjectFile{});
  for (auto _ : state) {
    store::open_project_file(path, page, store::Notices{});
  }
  // A failed open leaves the empty project in place.
  const auto opened = store::APP_PROJECT.copy();
  if (!opened || opened->submissions.size() != rows)
    state.SkipWithError("the encrypted file did not open");
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * project_json(rows).size()));
}
BENCHMARK(open_encrypted)->Arg(kRows)->Arg(2'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tallisk::bench
