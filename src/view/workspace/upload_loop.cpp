#include "platform/async/sleep.hpp"
#include "platform/async/until_stopped.hpp"
#include "platform/log/log.hpp"
#include "service/addresses.hpp"
#include "service/calls.hpp"
#include "service/upload.hpp"
#include "store/app_state.hpp"
#include "store/notices.hpp"
#include "view/kit/service_addresses.hpp"
#include "view/workspace/batch_loops.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace tallisk::workspace {
namespace {

using namespace std::chrono_literals;

bool waits_for_upload(const ProjectEntries& row) {
  return !row.is_uploaded && !row.is_auto_name && !row.is_processing;
}

// The percentage a pair shows; nothing for a pair without a total.
std::optional<double> sent_percent(const service::UploadProgress& pair) {
  if (pair.total == 0) return std::nullopt;
  return std::min(static_cast<double>(pair.sent) / static_cast<double>(pair.total) * 100.0, 100.0);
}

struct UploadStart {
  std::string assessment_id{};
  std::string class_id{};
  std::string api_key{};
  service::Addresses addresses;
};

UploadStart read_upload_start() {
  UploadStart start{.addresses = kit::service_addresses()};
  store::APP_PROJECT.read([&](const ProjectFile& project) {
    start.class_id = project.class_id;
    start.assessment_id = project.id;
  });
  start.api_key = store::current_api_key();
  return start;
}

// The stop path: the transfer or the check in flight has been stopped too (through the loop's
// stop token); the row stays not uploaded.
void leave_row(const EntriesCell& entries, const ProgressCell& progress, const std::string& id) {
  change_rows_with_id(entries, id, [](ProjectEntries& row) { row.is_processing = false; });
  remove_progress(progress, id);
}

}  // namespace

asio::awaitable<void> upload_task(EntriesCell entries, ProgressCell progress,
                                  LoopFlags<SigToolUpload, SigToolCancelUpload> flags) {
  const UploadStart start = read_upload_start();
  auto work = [=](ProjectEntries row) -> asio::awaitable<void> {
    const nlohmann::json payload = {{"ass_id", start.assessment_id},
                                    {"att_id", row.id},
                                    {"class_id", start.class_id},
                                    {"sid", row.sid}};
    // A stop ends the transfer in flight, so the pairs end even while the service holds back
    // its answer.
    async::Receiver<service::UploadProgress> pairs =
        service::spawn_upload_task(row.path, start.addresses.base_api() + "/upload", start.api_key,
                                   payload, flags.stop_token());
    const std::string name = shown_file_name(row);
    // Pairs that piled up between two wakeups come together: each still has its stop check and
    // its value, but the map is written once for all of them.
    for (std::vector<service::UploadProgress> piled = co_await pairs.receive_piled();
         !piled.empty(); piled = co_await pairs.receive_piled()) {
      std::optional<double> latest;
      for (const service::UploadProgress& pair : piled) {
        if (flags.stop_asked()) {
          leave_row(entries, progress, row.id);
          co_return;
        }
        if (std::optional<double> percent = sent_percent(pair)) latest = percent;
      }
      if (latest) set_progress(progress, row.id, {.name = name, .progress = *latest});
    }
    if (flags.stop_asked()) {
      leave_row(entries, progress, row.id);
      co_return;
    }

    // A stop is heard while the service holds back its answer, too: the check is dropped and
    // the row stays not uploaded, as when the stop comes during the transfer.
    std::optional<service::CallResult<BaseResp>> checked = co_await async::until_stopped(
        service::fetch_exist(start.addresses, start.api_key, row.sid), flags.stop_token());
    if (!checked) {
      leave_row(entries, progress, row.id);
      co_return;
    }
    const service::CallResult<BaseResp>& exist = *checked;
    if (!exist) {
      bridge::notify("warning", "Unexpected issue arise while uploading");
      log::err("{}", exist.error().debug_text());
    } else if (exist->code == 0) {
      change_rows_with_id(entries, row.id, [](ProjectEntries& done) {
        done.is_processing = false;
        done.is_new = false;
        done.is_uploaded = true;
      });
    } else {
      bridge::notify("warning", store::notice_text(exist->message.value_or("")));
    }
    change_rows_with_id(entries, row.id, [](ProjectEntries& done) { done.is_processing = false; });
    remove_progress(progress, row.id);
    log::out("Waiting for 3 secs");
    co_await async::until_stopped(async::sleep_for(3s), flags.stop_token());
  };
  auto clear_processing = [entries] {
    change_every_row(entries, [](ProjectEntries& row) { row.is_processing = false; });
  };
  co_await run_passes(entries, flags, waits_for_upload, work,
                      {.stopped = "Upload stopped", .done = "All recent files have been uploaded"},
                      clear_processing);
}

}  // namespace tallisk::workspace
