/*
 * Iterates a GLib main context with two timeout sources attached for the call. One flags the
 * deadline; the other fires every 5 ms, so a blocking iteration returns and done() is checked
 * again.
 */
#include "platform/async/testing/run_until.hpp"

#include "platform/glib/handles.hpp"

namespace tallisk::async::testing {
namespace {

gboolean mark_expired(gpointer expired) {
  *static_cast<bool*>(expired) = true;
  // The deadline fires once; removing it stops it from firing again in later iterations.
  return G_SOURCE_REMOVE;
}

gboolean keep_ticking(gpointer) { return G_SOURCE_CONTINUE; }

}  // namespace

bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit,
               GMainContext* context) {
  if (context == nullptr) {
    context = g_main_context_default();
  }
  bool expired = false;
  const glib::GSourcePtr deadline(g_timeout_source_new(static_cast<guint>(limit.count())));
  g_source_set_callback(deadline.get(), mark_expired, &expired, nullptr);
  g_source_attach(deadline.get(), context);
  // Wakes the loop now and then, so that a condition changed by another thread is noticed.
  const glib::GSourcePtr tick(g_timeout_source_new(5));
  g_source_set_callback(tick.get(), keep_ticking, nullptr, nullptr);
  g_source_attach(tick.get(), context);
  while (!done() && !expired) {
    g_main_context_iteration(context, TRUE);
  }
  // Both sources are destroyed before returning, so neither fires on a later iteration nor writes
  // through the pointer to expired once that variable is gone.
  g_source_destroy(tick.get());
  g_source_destroy(deadline.get());
  // done() is evaluated again, so a condition that became true just as the deadline passed still
  // counts as success.
  return done();
}

void run_pending(GMainContext* context) {
  // A non-blocking iteration returns FALSE once it dispatched nothing, which ends the loop.
  while (g_main_context_iteration(context, FALSE) != FALSE) {
  }
}

}  // namespace tallisk::async::testing
