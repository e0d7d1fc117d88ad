// What the three batch loops share: passes over the rows, each taking the first row a loop
// wants and marking it in work, until none is left or a stop is asked for; then the end step.
#pragma once

#include "bridge/notify.hpp"
#include "model/records.hpp"
#include "platform/ui/memo.hpp"
#include "platform/ui/signal.hpp"
#include "view/workspace/workspace_cells.hpp"

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

namespace tallisk::workspace {

// A loop's pair of toolbar flags: it runs; a stop of it was asked for. The stop also reaches the
// loop's work on other threads, through stop_token().
template <class Running, class Stop>
struct LoopFlags {
  ui::Signal<Running> running;
  ui::Signal<Stop> stop;
  // A stop source cannot be taken back, so each start makes a new one.
  std::shared_ptr<std::stop_source> halt;

  bool stop_asked() const { return stop.peek().value; }
  void ask_stop() const {
    stop.set({true});
    halt->request_stop();
  }
  void start() const {
    running.set({true});
    stop.set({false});
    *halt = std::stop_source();
  }
  // Read on any thread; stopped once this run's stop is asked for.
  std::stop_token stop_token() const { return halt->get_token(); }
};

// The component's flags of one loop, made on its first render, both false.
template <class Running, class Stop>
LoopFlags<Running, Stop> use_loop_flags() {
  return {ui::use_signal(Running{false}), ui::use_signal(Stop{false}),
          ui::use_memo([] { return std::make_shared<std::stop_source>(); })};
}

void set_progress(const ProgressCell& progress, const std::string& id, ProgressInfo info);
void remove_progress(const ProgressCell& progress, const std::string& id);

struct LoopEndTexts {
  std::string_view stopped;
  std::string_view done;
};

// Runs passes until the stop flag is set at a pass's start or no row meets `wanted`; each pass
// takes the row (is_processing) and awaits work(copy of the row). Then the end step: the
// stopped or done notice, `at_end`, and both flags cleared. Dropped with its task at any await.
template <class Running, class Stop>
asio::awaitable<void> run_passes(EntriesCell entries, LoopFlags<Running, Stop> flags,
                                 std::function<bool(const ProjectEntries&)> wanted,
                                 std::function<asio::awaitable<void>(ProjectEntries)> work,
                                 LoopEndTexts texts, std::function<void()> at_end = {}) {
  while (!flags.stop_asked()) {
    std::optional<ProjectEntries> picked;
    for (const ProjectEntries& row : entries.peek()) {
      if (wanted(row)) {
        picked = row;
        break;
      }
    }
    if (!picked) break;
    change_rows_with_id(entries, picked->id, [](ProjectEntries& row) { row.is_processing = true; });
    co_await work(std::move(*picked));
  }
  bridge::notify("success", flags.stop_asked() ? texts.stopped : texts.done);
  if (at_end) at_end();
  flags.running.set({false});
  flags.stop.set({false});
}

}  // namespace tallisk::workspace
