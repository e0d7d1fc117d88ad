// upload_loop_bench FILE ORIGIN
//
// Uploads FILE once through the workspace toolbar's upload loop, as a click on its toggle
// starts it, on a GLib loop with the view runtime's real 16 ms frames and a page that confirms
// each batch at once. Prints one line: the wall time from the click until the row counts as
// uploaded, the UI thread's wakeups (main-context iterations that dispatched something) and
// renders (batches sent to the page) in that time. The row counts as uploaded after the
// existence check, one small request more than the upload itself.

#include "platform/async/testing/run_until.hpp"
#include "platform/async/worker.hpp"
#include "platform/http/client.hpp"
#include "platform/ui/runtime.hpp"
#include "platform/ui/testing/fake_dom.hpp"
#include "platform/ui/testing/provided.hpp"
#include "platform/ui/ui.hpp"
#include "service/addresses.hpp"
#include "store/app_state.hpp"
#include "store/notices.hpp"
#include "view/workspace/toolbar.hpp"
#include "view/workspace/workspace_cells.hpp"

#include <glib.h>
#include <asio/post.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using namespace tallisk;

// Applies every batch to a fake document and confirms it from a later turn of the loop, as
// the web view's patcher does.
class ConfirmingPage final : public ui::PageConnection {
 public:
  explicit ConfirmingPage(ui::Runtime*& runtime) : runtime_(runtime) {}

  void send_batch(std::string batch_json) override {
    ++batches;
    const std::uint64_t serial = dom.apply_batch(batch_json);
    asio::post(async::ui_executor(), [this, serial] {
      runtime_->on_page_message(nlohmann::json{{"t", "done"}, {"n", serial}}.dump());
    });
  }

  ui::testing::FakeDom dom;
  std::size_t batches = 0;

 private:
  ui::Runtime*& runtime_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: upload_loop_bench FILE ORIGIN\n", stderr);
    return 2;
  }
  const std::string origin = argv[2];
  ui::testing::Provided parts;
  parts.provide(service::Addresses(origin, origin + "/api"));
  AppConfig settings;
  settings.api_key = "bench";
  store::APP_CONFIG.replace(settings);
  ProjectFile project;
  project.id = "ASS_BENCH";
  project.class_id = "CLS_BENCH";
  store::APP_PROJECT.replace(project);
  // As in upload_bench: an idle program already has its worker thread and libcurl loaded.
  async::worker_context();
  { http::Client warm_up; }
  async::testing::run_pending();

  ProjectEntries row;
  row.id = "ATT_BENCH";
  row.sid = "SUB_BENCH";
  row.path = argv[1];
  workspace::EntriesCell entries{workspace::Entries{row}};
  ui::Signal<SigRefSaved> saved{SigRefSaved{true}};
  ui::Signal<SigTimer> timer{SigTimer{}};
  ui::Signal<SigElapsed> elapsed{SigElapsed{}};
  ui::Runtime* runtime_handle = nullptr;
  ConfirmingPage page(runtime_handle);
  ui::Runtime runtime(parts.around([&] {
    ui::provide_context(store::Notices([](std::string_view, std::string_view) {}));
    ui::provide_context(entries);
    ui::provide_context(saved);
    ui::provide_context(timer);
    ui::provide_context(elapsed);
    return ui::component(workspace::NewToolbar);
  }));
  runtime_handle = &runtime;
  runtime.connect(page);
  runtime.on_page_message(R"({"t":"ready"})");
  async::testing::run_until([&] { return page.batches > 0 && !runtime.batch_in_flight(); });

  ui::testing::FakeNode* toggle = page.dom.find("button[title='Batch upload files']");
  if (toggle == nullptr) {
    std::fputs("upload_loop_bench: no upload toggle\n", stderr);
    return 1;
  }
  const std::size_t batches_before = page.batches;
  std::size_t wakeups = 0;
  const auto start = std::chrono::steady_clock::now();
  runtime.dispatch(ui::Event{.name = "click", .element = toggle->id, .value = {}});
  const auto deadline = start + std::chrono::minutes(5);
  while (!entries.peek()[0].is_uploaded && std::chrono::steady_clock::now() < deadline) {
    if (g_main_context_iteration(nullptr, TRUE)) ++wakeups;
  }
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  const bool ok = entries.peek()[0].is_uploaded;
  const std::size_t renders = page.batches - batches_before;
  std::printf("%.3f s %zu wakeups %.0f /s %zu renders %.0f /s %s\n", wall.count(), wakeups,
              wakeups / wall.count(), renders, renders / wall.count(), ok ? "ok" : "failed");
  runtime.disconnect();
  return ok ? 0 : 1;
}
