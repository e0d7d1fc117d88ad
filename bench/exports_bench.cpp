// The two result exports of the 10,000-row project.
#include "bench_project.hpp"

#include "store/exports.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace tallisk::bench {
namespace {

void export_json(benchmark::State& state) {
  const auto& entries = bench_project().submissions;
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string document = *generate_export_json(entries);
    size = document.size();
    benchmark::DoNotOptimize(document.data());
  }
  state.counters["output_bytes"] = static_cast<double>(size);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries.size()));
}
BENCHMARK(export_json)->Unit(benchmark::kMillisecond);

void export_csv(benchmark::State& state) {
  const auto& entries = bench_project().submissions;
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string document = generate_csv(entries);
    size = document.size();
    benchmark::DoNotOptimize(document.data());
  }
  state.counters["output_bytes"] = static_cast<double>(size);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries.size()));
}
BENCHMARK(export_csv)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tallisk::bench
