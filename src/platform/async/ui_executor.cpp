// Ordering and thread contract of the UI executor:
// - execute() may be called from any thread and never runs the work inline.
// - Each piece of work becomes one idle source at G_PRIORITY_DEFAULT on the main context. GLib
//   dispatches sources of equal priority in the order they were attached, so work posted from
//   one thread runs in posting order; work from different threads runs in the order the
//   attachments happened.
// - Work runs on whichever thread iterates the context, which for the default context is the
//   UI thread running the GLib main loop. Nothing here spins up a thread of its own.
// - Work must not throw: an exception cannot cross GLib's C frames, so it ends the program.
// - Work dropped with the context (it is never iterated again before being freed) is destroyed
//   without running, on the thread that frees the context.
#include "platform/async/ui_executor.hpp"

namespace tallisk::async {
namespace detail {
namespace {

gboolean run_posted(gpointer data) {
  static_cast<PostedWork*>(data)->run();
  return G_SOURCE_REMOVE;
}

void destroy_posted(gpointer data) { delete static_cast<PostedWork*>(data); }

}  // namespace

void post_to_main_context(GMainContext* context, std::unique_ptr<PostedWork> work) {
  const glib::GSourcePtr source(g_idle_source_new());
  // Same priority as g_main_context_invoke: ahead of redraws, level with input and I/O.
  g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
  g_source_set_callback(source.get(), run_posted, work.release(), destroy_posted);
  g_source_attach(source.get(), context);
}

}  // namespace detail

UiContext::UiContext(GMainContext* context)
    : context_(g_main_context_ref(context != nullptr ? context : g_main_context_default())) {}

UiContext::~UiContext() {
  // Asio services may still hold work that refers to this context; stop them first.
  shutdown();
  destroy();
}

UiExecutor UiContext::get_executor() noexcept { return UiExecutor(*this); }

bool UiExecutor::running_in_this_thread() const noexcept {
  return g_main_context_is_owner(context_->main_context()) != FALSE;
}

UiExecutor ui_executor() {
  // Never destroyed: work from the worker thread may still be posted while statics unwind.
  static UiContext* const context = new UiContext(nullptr);
  return context->get_executor();
}

}  // namespace tallisk::async
