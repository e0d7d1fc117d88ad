// The workspace's submissions table as a batch loop's pass changes it: one row's is_processing
// written by a whole-list replace, then the frame's render, diff and page batch, with the
// batch's size in bytes. Tables of 1,000 and 2,000 rows of the benchmark project (marked, with
// their feedback in `data`).
#include "platform/ui/runtime.hpp"
#include "platform/ui/ui.hpp"
#include "view/workspace/entry_table.hpp"

#include "bench/bench_project.hpp"
#include "bench/instant_page.hpp"

#include <benchmark/benchmark.h>

#include <cstddef>

namespace tallisk::bench {
namespace {

using workspace::Entries;
using workspace::EntriesCell;

void BM_LoopPassChangesOneRow(benchmark::State& state) {
  const EntriesCell entries(bench_project(static_cast<std::size_t>(state.range(0))).submissions);
  ui::RuntimeOptions options;
  options.automatic_frames = false;
  ui::Runtime runtime([entries] { return workspace::entry_table(entries); }, options);
  InstantPage page;
  runtime.connect(page);
  runtime.on_page_message(R"({"t":"ready"})");
  page.confirm(runtime);
  const std::size_t middle = entries.peek().size() / 2;
  for (auto _ : state) {
    // As a loop takes a row: copy the list, change the row, write the whole list back.
    Entries rows = entries.peek();
    rows[middle].is_processing = !rows[middle].is_processing;
    entries.set(std::move(rows));
    runtime.run_frame();
    state.PauseTiming();
    page.confirm(runtime);
    state.ResumeTiming();
  }
  state.counters["batch_bytes"] = static_cast<double>(page.last_size);
}
BENCHMARK(BM_LoopPassChangesOneRow)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The table's first render, as the workspace shows an opened project: the whole table built,
// its edits made and sent as the page's first batch.
void BM_FirstRenderOfTheTable(benchmark::State& state) {
  const EntriesCell entries(bench_project(static_cast<std::size_t>(state.range(0))).submissions);
  ui::RuntimeOptions options;
  options.automatic_frames = false;
  for (auto _ : state) {
    ui::Runtime runtime([entries] { return workspace::entry_table(entries); }, options);
    InstantPage page;
    runtime.connect(page);
    runtime.on_page_message(R"({"t":"ready"})");
    state.counters["batch_bytes"] = static_cast<double>(page.last_size);
    state.PauseTiming();
    runtime.disconnect();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstRenderOfTheTable)->Arg(30)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tallisk::bench

BENCHMARK_MAIN();
