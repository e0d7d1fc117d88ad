/*
 * Start and stop share one reset: the elapsed seconds go to zero, then the running flag is set,
 * with both cells taken from the current component's context.
 */
#include "view/workspace/timer.hpp"

#include "model/signals.hpp"
#include "platform/ui/context.hpp"
#include "platform/ui/signal.hpp"

namespace tallisk::workspace {
namespace {

void reset_timer(bool running) {
  const auto timer = ui::use_context<ui::Signal<SigTimer>>();
  const auto elapsed = ui::use_context<ui::Signal<SigElapsed>>();
  elapsed.set({0});
  timer.set({running});
}

}  // namespace

void start_timer() { reset_timer(true); }

void stop_timer() { reset_timer(false); }

}  // namespace tallisk::workspace
