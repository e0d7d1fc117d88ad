// The workspace's submissions table as a batch loop's pass changes it: one row's is_processing
// written by a whole-list replace, then the frame's render, diff and page batch, with the
// batch's size in bytes. Tables of 1,000 and 2,000 rows.
#include "platform/ui/runtime.hpp"
#include "platform/ui/ui.hpp"
#include "view/workspace/entry_table.hpp"

#include "bench/instant_page.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace tallisk::bench {
namespace {

using workspace::Entries;
using workspace::EntriesCell;

Entries make_rows(std::size_t count) {
  Entries rows;
  for (std::size_t i = 0; i < count; ++i) {
    ProjectEntries row;
    row.id = "ATT_" + std::to_string(100000 + i);
    row.sid = "SUB_" + std::to_string(100000 + i);
    row.path = "/home/teacher/Year 9/essay_" + std::to_string(i) + ".docx";
    row.name = "Student " + std::to_string(i);
    row.is_uploaded = i % 2 == 0;
    row.is_name_saved = i % 3 == 0;
    row.is_marked = i % 6 == 0;
    rows.push_back(std::move(row));
  }
  return rows;
}

void BM_LoopPassChangesOneRow(benchmark::State& state) {
  const EntriesCell entries(make_rows(static_cast<std::size_t>(state.range(0))));
  ui::RuntimeOptions options;
  options.automatic_frames = false;
  ui::Runtime runtime([entries] { return workspace::entry_table(entries.read(), entries); }, options);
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

}  // namespace
}  // namespace tallisk::bench

BENCHMARK_MAIN();
