// The two result exports of the project of 10,000 and of 2,000 rows (the benchmark's argument):
// the documents, and the JSON one written as the toolbar writes it.
#include "bench_project.hpp"

#include "platform/fs/testing/temp_folder.hpp"
#include "store/exports.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace tallisk::bench {
namespace {

void export_json(benchmark::State& state) {
  const auto& entries = bench_project(static_cast<std::size_t>(state.range(0))).submissions;
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string document = *store::generate_export_json(entries).text;
    size = document.size();
    benchmark::DoNotOptimize(document.data());
  }
  state.counters["output_bytes"] = static_cast<double>(size);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries.size()));
}
BENCHMARK(export_json)->Arg(kRows)->Arg(2'000)->Unit(benchmark::kMillisecond);

void export_csv(benchmark::State& state) {
  const auto& entries = bench_project(static_cast<std::size_t>(state.range(0))).submissions;
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string document = store::generate_csv(entries).text;
    size = document.size();
    benchmark::DoNotOptimize(document.data());
  }
  state.counters["output_bytes"] = static_cast<double>(size);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries.size()));
}
BENCHMARK(export_csv)->Arg(kRows)->Arg(2'000)->Unit(benchmark::kMillisecond);

// The write alone: a temporary file of its own, written, flushed to disk and renamed over the
// last export.
void write_export_json(benchmark::State& state) {
  const auto& entries = bench_project(static_cast<std::size_t>(state.range(0))).submissions;
  const std::string document = *store::generate_export_json(entries).text;
  const fs::testing::TempFolder folder("tallisk-bench-");
  const std::string project_file = (folder / "Essay.bvp").string();
  for (auto _ : state) {
    if (!store::write_export(project_file, "json", document)) {
      state.SkipWithError("the export was not written");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}
BENCHMARK(write_export_json)->Arg(kRows)->Arg(2'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tallisk::bench
