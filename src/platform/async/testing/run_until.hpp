// Drives a headless GLib main context in tests: until a condition holds, or until idle.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace tallisk::async::testing {

// The thread that owns (or may acquire) the context. Iterates it until done() holds or the
// safety limit of wall time passes, and returns done(): a broken test fails instead of hanging.
// A condition changed by another thread is noticed within a few milliseconds.
bool run_until(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(30),
               GMainContext* context = nullptr);

// The same thread. Dispatches everything already due, without waiting for more.
void run_pending(GMainContext* context = nullptr);

}  // namespace tallisk::async::testing
