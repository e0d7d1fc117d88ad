// A 1,000-row submissions table with one changed row: the render, the diff and the page batch
// of one frame, with the batch's size in bytes. Rows as plain elements, and rows as components
// with props (only the changed row renders again).
#include "platform/ui/runtime.hpp"
#include "platform/ui/signal.hpp"

#include "bench/instant_page.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tallisk::bench {
namespace {

using namespace tallisk::ui;

// One submission row's data. The defaulted equality compares all five fields, which RowProps's own
// defaulted equality relies on.
struct Row {
  std::string sid;
  std::string name;
  std::string path;
  bool is_new = false;
  bool is_marked = false;
  bool operator==(const Row&) const = default;
};

// Every third row is new and every even row is marked. For example, i = 0 gives SUB_100000, new
// and marked, and i = 1 gives SUB_100001, neither.
std::vector<Row> make_rows() {
  std::vector<Row> rows;
  for (int i = 0; i < 1000; ++i) {
    rows.push_back({"SUB_" + std::to_string(100000 + i), "Student " + std::to_string(i),
                    "/home/teacher/class/essay_" + std::to_string(i) + ".docx", i % 3 == 0,
                    i % 2 == 0});
  }
  return rows;
}

// The position is part of the equality, so a row that moves to another place counts as changed
// props even when its data is the same.
struct RowProps {
  std::size_t position;
  Row row;
  bool operator==(const RowProps&) const = default;
};

// The first cell shows position + 1, so row 0 reads 1. New rows get the warning background. The
// eye button is disabled unless the row is marked. The click handlers are empty, so the tree has
// listeners but runs no work.
Element row_element(const RowProps& p) {
  const Row& r = p.row;
  return tr(
      td(std::to_string(p.position + 1)).cls(r.is_new ? "text-end bg-warning" : "text-end "),
      td(when(r.is_new, img().title("New File").attr("src", "note.gif")),
         when(r.is_marked, img().title("Marked Submission").attr("src", "marked.gif"))),
      td(div(button(i().cls("fa-solid fa-floppy-disk"))
                 .cls("btn btn-small btn-secondary")
                 .id("bname_" + r.sid)
                 .on_click([] {}),
             button(i().cls("fa-solid fa-trash-can"))
                 .cls("btn btn-small btn-secondary")
                 .on_click([] {}),
             button(i().cls("fa-solid fa-eye"))
                 .cls("btn btn-small btn-secondary")
                 .attr_if("disabled", !r.is_marked)
                 .on_click([] {}))
             .cls("btn-group")),
      td(input().cls("form-control").id("name_" + r.sid).value(r.name)).style("min-width: 250px"),
      td(div(a("essay.docx").cls("text-decoration-underline").on_click([] {}))
             .cls("text-truncate col-10")
             .title(r.path)));
}

// row_components chooses whether each row is wrapped in a component of its props or built inline
// as plain elements.
Element table_of(const std::vector<Row>& all, bool row_components) {
  Children body;
  body.reserve(all.size());
  for (std::size_t n = 0; n < all.size(); ++n) {
    body.push_back(row_components ? component(row_element, RowProps{n, all[n]})
                                  : row_element(RowProps{n, all[n]}));
  }
  return table(thead(tr(th("#"), th("STATUS"), th("ACTION"), th("NAME/ID"), th("PATH"))),
               tbody(std::move(body)))
      .cls("table table-striped table-hover");
}

// Chooses what the timed region covers: the whole frame, or only the diff and the batch.
enum class Timed { diff_only, whole_frame };

// diff_only builds the new tree untimed, so the time is the diff and the batch alone.
template <bool kRowComponents, Timed kTimed>
void BM_TableOneChangedRow(benchmark::State& state) {
  Signal<std::vector<Row>> rows(make_rows());
  Element prepared;
  RuntimeOptions options;
  // With automatic frames off, a frame happens only when run_frame is called, so each iteration
  // times exactly one frame.
  options.automatic_frames = false;
  Runtime runtime(
      [rows, &prepared] {
        const auto& all = rows.read();
        // Only a tree the loop has prepared is moved out. The default Element that prepared is
        // reset to counts as a fragment here, so the first render builds the table itself.
        if (kTimed == Timed::diff_only && prepared.kind() != Node::Kind::fragment) {
          return std::move(prepared);
        }
        return table_of(all, kRowComponents);
      },
      options);
  InstantPage page;
  runtime.connect(page);
  // The ready message is sent and the first batch confirmed before timing starts, so the whole
  // table's first batch is never measured.
  runtime.on_page_message(R"({"t":"ready"})");
  page.confirm(runtime);
  // Each pass writes a new name, so row 500 really differs from the last frame.
  int flip = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rows.update(
        [&](std::vector<Row>& all) { all[500].name = "Renamed " + std::to_string(++flip); });
    if (kTimed == Timed::diff_only) {
      prepared = table_of(rows.peek(), kRowComponents);
    }
    state.ResumeTiming();
    runtime.run_frame();
    state.PauseTiming();
    // The batch is confirmed outside the timing, so the next frame is not held back by a batch
    // still waiting for confirmation.
    page.confirm(runtime);
    // The old tree's nodes are freed here, untimed too.
    prepared = Element();
    state.ResumeTiming();
  }
  // The batch size recorded is that of the last frame's batch.
  state.counters["batch_bytes"] = static_cast<double>(page.last_size);
}

// Three variants are registered: plain row elements timed two ways, and row components timed as a
// whole frame.
BENCHMARK(BM_TableOneChangedRow<false, Timed::diff_only>)
    ->Name("TableOneChangedRow/RowElements/DiffAndBatch")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableOneChangedRow<false, Timed::whole_frame>)
    ->Name("TableOneChangedRow/RowElements/RenderDiffAndBatch")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableOneChangedRow<true, Timed::whole_frame>)
    ->Name("TableOneChangedRow/RowComponents/RenderDiffAndBatch")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tallisk::bench
