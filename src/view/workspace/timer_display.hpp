// The marking timer at the window's bottom while a manual marking runs, and the task that
// counts its seconds.
#pragma once

#include "model/signals.hpp"
#include "platform/ui/ui.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>

namespace tallisk::workspace {

// The one property is the elapsed seconds: whole minutes (not capped) and two-digit seconds,
// 65 as "1:05" and 3725 as "62:05".
ui::Element TimerDisplay(const std::uint64_t& seconds);

// Forever: adds one to the elapsed seconds while the timer runs, then waits a second.
asio::awaitable<void> timer_tick_task(ui::Signal<SigTimer> timer, ui::Signal<SigElapsed> elapsed);

}  // namespace tallisk::workspace
