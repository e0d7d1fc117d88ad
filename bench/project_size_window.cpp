// The whole program in its real window with one project of ROWS marked rows in its project
// folder: opened from the project list (the click, the dialog, its confirmation) until the table
// holds every row laid out and painted, scrolled to its end at once and a page at a time, one row
// changed as a loop pass changes it, saved and exported from the toolbar; with the memory of the
// program and its web processes along the way. Prints one "project_size" line of figures. Run
// by project_size_bench.sh, one process per size since start-up happens once per process.
#include "bench/bench_project.hpp"
#include "bench/first_paint_probe.hpp"
#include "bench/table_probe.hpp"
#include "platform/ui/runtime.hpp"
#include "store/notices.hpp"
#include "store/project_file.hpp"
#include "tests/window/window_harness.hpp"
#include "view/workspace/workspace_cells.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tallisk::bench {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using window::testing::js;
using window::testing::ProgramUnderTest;

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The figures in the order they are printed.
class Figures {
 public:
  void add(const std::string& name, double value) { order_.push_back({name, value}); }
  std::string line(std::size_t rows) const {
    std::string text = fmt::format("project_size rows={}", rows);
    for (const auto& [name, value] : order_) text += fmt::format(" {}={:.2f}", name, value);
    return text;
  }

 private:
  std::vector<std::pair<std::string, double>> order_;
};

// The UI process and its web process by RSS (the largest WebKit child), now and at their peaks.
void add_memory(Figures& figures, const std::string& when) {
  const TreeUsage tree = process_tree_usage();
  const ProcessUsage* web = nullptr;
  for (const ProcessUsage& one : tree.each) {
    if (one.name.starts_with("WebKitWebProces") && (web == nullptr || one.rss_kb > web->rss_kb))
      web = &one;
  }
  const auto mib = [](long kb) { return static_cast<double>(kb) / 1024; };
  figures.add("ui_rss_mib_" + when, mib(tree.each.front().rss_kb));
  figures.add("ui_peak_mib_" + when, mib(tree.each.front().peak_rss_kb));
  figures.add("web_rss_mib_" + when, web != nullptr ? mib(web->rss_kb) : 0);
  figures.add("web_peak_mib_" + when, web != nullptr ? mib(web->peak_rss_kb) : 0);
  figures.add("tree_rss_mib_" + when, mib(tree.rss_kb));
}

// Every batch the page applies, with its size as a JSON text and the time it took the page.
const char* const batch_recorder = R"((() => {
  const apply = window.__tallisk_apply;
  window.__bench_batches = [];
  window.__tallisk_apply = function (batch) {
    const start = performance.now();
    apply.apply(this, arguments);
    window.__bench_batches.push({at: start, bytes: JSON.stringify(batch).length, ms: performance.now() - start});
  };
  return true;
})())";

// A promise of the page's clock once the frame after the present one has been painted.
const char* const next_paint =
    "new Promise(done => requestAnimationFrame(() => setTimeout(() => done(performance.now()), "
    "0)))";

class Run {
 public:
  explicit Run(std::size_t rows) : rows_(rows) {}

  int run() {
    program_ = ProgramUnderTest::start(
        {.asset_folder = {},
         .open_external = [](const std::string&) {},
         .on_refused = {},
         .page_console = false},
        [this](const ProgramUnderTest& program) {
          window::testing::save_logged_in_settings(program, "ada.teacher@example.org");
          store::save_project_file(program.data_folder(), bench_project(rows_), true,
                                   store::Notices{});
        });
    if (!program_ || !window::testing::on_page(page(), "AppMenu", 60s) || !settle()) {
      failed("the program never showed its menu");
      return 1;
    }
    add_memory(figures_, "menu");
    if (!open_from_list() || !write_markup()) return 1;
    add_memory(figures_, "open");
    if (!scroll() || !loop_pass() || !save_and_export()) return 1;
    add_memory(figures_, "end");
    if (std::getenv("PROJECT_SIZE_SCREENSHOT") != nullptr) {
      window::testing::save_page_screenshot(
          page(), fmt::format("project-size-{}", rows_),
          {.shows = TABLE_ROWS_SELECTOR, .without_notices = false});
    }
    std::printf("\n%s\n", figures_.line(rows_).c_str());
    std::fflush(stdout);
    program_.reset();
    return 0;
  }

 private:
  window::Window& page() { return program_->page(); }

  bool failed(const std::string& what) {
    std::fprintf(stderr, "project_size_window %zu: %s\n", rows_, what.c_str());
    return false;
  }

  std::optional<json> ask(const std::string& expression, std::chrono::milliseconds limit = 60s) {
    return window::testing::page_try(page(), expression, limit);
  }

  // The web fonts in and the page's startup requests answered.
  bool settle() {
    if (ask("document.fonts.ready.then(() => true)") != json(true)) return false;
    return window::testing::wait_for([this] { return program_->main_window().runtime().idle(); },
                                     30s);
  }

  bool open_from_list() {
    window::testing::click(page(), "#main button[title='View existing projects']");
    const std::string item =
        "[...document.querySelectorAll('li.list-group-item')].find(li => li.textContent === " +
        js(bench_project(rows_).name) + ")";
    if (!window::testing::page_becomes(page(), item))
      return failed("the project is not in the list");
    if (ask(batch_recorder) != json(true)) return failed("no batch recorder");

    // The click until the dialog asks, on the page's clock.
    const auto asked =
        ask("new Promise(done => { const start = performance.now(); " + item +
            ".click(); const wait = () => Swal.isVisible() && Swal.getConfirmButton() ? "
            "done(performance.now() - start) : requestAnimationFrame(wait); wait(); })");
    if (!asked || !asked->is_number()) return failed("no dialog");
    figures_.add("click_to_dialog_ms", asked->get<double>());
    // Let its entrance finish, as a reader would before confirming.
    if (!window::testing::page_becomes(page(),
                                       "!document.querySelector('.swal2-show') || "
                                       "document.getAnimations().length === 0")) {
      return failed("the dialog never settled");
    }

    // The confirmation until every row is in and laid out, then painted.
    const std::string opened = fmt::format(R"(new Promise(done => {{
  window.__bench_batches = [];
  const start = performance.now();
  const shown = {0};
  const observer = new MutationObserver(() => {{
    if (!shown(start, times => done({{...times, batches: window.__bench_batches.map(b => ({{
        at: b.at - start, bytes: b.bytes, ms: b.ms}}))}}))) return;
    observer.disconnect();
  }});
  observer.observe(document.getElementById('main'), {{childList: true, subtree: true}});
  Swal.getConfirmButton().click();
}}))",
                                           table_shown_function(rows_));
    const auto shown = ask(opened);
    if (!shown || !shown->is_object()) return failed("the table never held every row");
    figures_.add("confirm_to_laid_out_ms", (*shown)["laid"].get<double>());
    figures_.add("confirm_to_painted_ms", (*shown)["painted"].get<double>());
    double bytes = 0, apply_ms = 0;
    for (const json& batch : (*shown)["batches"]) {
      bytes += batch["bytes"].get<double>();
      apply_ms += batch["ms"].get<double>();
    }
    figures_.add("open_batches", static_cast<double>((*shown)["batches"].size()));
    figures_.add("open_batch_kib", bytes / 1024);
    figures_.add("open_apply_ms", apply_ms);
    if (std::getenv("PROJECT_SIZE_BATCHES") != nullptr) {
      std::fprintf(stderr, "%s\n", (*shown)["batches"].dump().c_str());
    }
    return true;
  }

  // With PROJECT_SIZE_MARKUP=file, the runtime's HTML of the opened page goes there: the markup
  // the static page of baseline_first_paint --table serves.
  bool write_markup() {
    const char* path = std::getenv("PROJECT_SIZE_MARKUP");
    if (path == nullptr || *path == '\0') return true;
    std::ofstream out(path, std::ios::binary);
    out << program_->main_window().runtime().html();
    return out.flush() ? true : failed(fmt::format("could not write the markup to {}", path));
  }

  bool scroll() {
    // At once to the end: until the frame that shows the last row has been painted.
    const std::string to_end = fmt::format(R"(new Promise(done => {{
  const rows = document.querySelectorAll({0});
  const last = rows[rows.length - 1];
  const start = performance.now();
  // Instant: the theme scrolls smoothly, which would time its animation.
  scrollTo({{top: document.scrollingElement.scrollHeight, behavior: 'instant'}});
  requestAnimationFrame(() => setTimeout(() => {{
    const box = last.getBoundingClientRect();
    done({{ms: performance.now() - start, shown: box.top >= 0 && box.bottom <= innerHeight + 1,
           height: document.scrollingElement.scrollHeight, top: box.top, scrolled: document.scrollingElement.scrollTop,
           view: innerHeight}});
  }}, 0));
}}))",
                                           js(TABLE_ROWS_SELECTOR));
    const auto end = ask(to_end);
    if (!end || !(*end)["shown"].get<bool>())
      return failed("the last row never showed: " + end.value_or(json()).dump());
    figures_.add("scroll_to_end_ms", (*end)["ms"].get<double>());
    figures_.add("page_height_px", (*end)["height"].get<double>());

    const auto paged = ask(PAGING_EXPRESSION);
    if (!paged || !paged->is_object()) return failed("the table did not scroll");
    figures_.add("paging_frames", (*paged)["frames"].get<double>());
    figures_.add("paging_mean_frame_ms", (*paged)["mean"].get<double>());
    figures_.add("paging_longest_frame_ms", (*paged)["longest"].get<double>());
    return true;
  }

  // As a batch loop takes a row: the whole list copied, one row's is_processing flipped, written
  // back; the real page's frame timed here, the batch and its paint on the page. The median of
  // several passes.
  bool loop_pass() {
    ui::Runtime& runtime = program_->main_window().runtime();
    const auto entries = runtime.find_context<workspace::EntriesCell>();
    if (!entries) return failed("no workspace rows");
    std::vector<double> frame_ms, painted_ms, bytes;
    const std::size_t middle = rows_ / 2;
    for (int pass = 0; pass < 9; ++pass) {
      if (!window::testing::wait_for([&] { return runtime.idle() && !runtime.batch_in_flight(); },
                                     10s)) {
        return failed("the page never caught up");
      }
      if (ask("(window.__bench_batches = [], true)") != json(true))
        return failed("no batch recorder");
      const bool processing = pass % 2 == 0;
      const auto start = Clock::now();
      workspace::Entries rows = entries->peek();
      rows[middle].is_processing = processing;
      entries->set(std::move(rows));
      runtime.run_frame();
      frame_ms.push_back(ms_since(start));
      const std::string marked = fmt::format(
          "new Promise(done => {{ const row = document.querySelectorAll({})[{}]; const wait = () "
          "=> "
          "row.classList.contains('table-danger') === {} ? requestAnimationFrame(() => "
          "setTimeout(() => "
          "done(window.__bench_batches.reduce((sum, b) => sum + b.bytes, 0)), 0)) : "
          "requestAnimationFrame(wait); "
          "wait(); }})",
          js(TABLE_ROWS_SELECTOR), middle, processing ? "true" : "false");
      const auto sent = ask(marked, 10s);
      if (!sent || !sent->is_number()) return failed("the changed row never showed");
      painted_ms.push_back(ms_since(start));
      bytes.push_back(sent->get<double>());
    }
    figures_.add("loop_frame_ms", median(frame_ms));
    figures_.add("loop_to_painted_ms", median(painted_ms));
    figures_.add("loop_batch_bytes", median(bytes));
    return true;
  }

  // The toolbar's Save, Export to JSON and Export to CSV, each from the click until the file
  // is replaced (the save) or its notice shows (the exports).
  bool save_and_export() {
    const std::filesystem::path file =
        std::filesystem::path(program_->data_folder()) / (bench_project(rows_).name + ".bvp");
    std::error_code ignored;
    const auto before = std::filesystem::last_write_time(file, ignored);
    const auto saved = [&] {
      std::error_code error;
      const auto now = std::filesystem::last_write_time(file, error);
      return !error && now != before;
    };
    const auto notice = [this](const char* text) {
      return [this, text] {
        return ask("[...document.querySelectorAll('[data-notify=\"container\"]')].some(n => "
                   "n.textContent.includes(" +
                   js(text) + "))") == json(true);
      };
    };
    struct Action {
      const char* figure;
      const char* title;
      std::function<bool()> ended;
    };
    const Action actions[] = {
        {"save_ms", "Save project", saved},
        {"export_json_ms", "Export to JSON", notice("JSON Exported successfully")},
        {"export_csv_ms", "Export to CSV", notice("CSV Exported successfully")},
    };
    for (const Action& action : actions) {
      page().evaluate("typeof notify_close === 'function' && notify_close()");
      const auto start = Clock::now();
      window::testing::click(page(), fmt::format("#toolbar button[title='{}']", action.title));
      if (!window::testing::wait_for(action.ended, 30s))
        return failed(std::string(action.title) + " never ended");
      figures_.add(action.figure, ms_since(start));
    }
    return true;
  }

  static double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
  }

  std::size_t rows_;
  std::unique_ptr<ProgramUnderTest> program_;
  Figures figures_;
};

}  // namespace
}  // namespace tallisk::bench

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ROWS\n", argv[0]);
    return 2;
  }
  return tallisk::bench::Run(std::strtoul(argv[1], nullptr, 10)).run();
}
