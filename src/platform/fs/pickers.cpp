/*
 * Shows GTK's native file chooser for a folder or file pick and turns its one response into the
 * result of an awaitable. pick_folder and pick_file first use Pickers provided through the UI
 * context; otherwise they fill a PickOptions and go through show_dialog and ShowDialog, which
 * builds the chooser, connects on_response and returns a cancel hook. An OpenDialog is shared by
 * the signal connection and the cancel hook; whichever of response or cancellation comes first
 * closes the dialog, and once the dialog exists only a response answers the Completion.
 */
#include "platform/fs/pickers.hpp"

#include "platform/async/await_completion.hpp"
#include "platform/glib/handles.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/context.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

namespace tallisk::fs {
namespace {

using Chosen = std::optional<std::string>;

// The defaults make a folder picker; native_pick_file overrides the action with OPEN and fills in
// the filter.
struct PickOptions {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  std::string title;
  std::string start_folder;
  std::string filter_name;
  std::vector<std::string> extensions;
};

// The window the picker belongs to: the visible top-level that is no dialog, the focused one
// when there are several.
GtkWindow* program_window() {
  const glib::GListPtr all(gtk_window_list_toplevels());
  GtkWindow* chosen = nullptr;
  for (GList* it = all.get(); it != nullptr; it = it->next) {
    GtkWindow* window = GTK_WINDOW(it->data);
    // Popups, hidden windows and windows transient for another are skipped; the first match is
    // kept unless a later one is active, so with no active window the first qualifying one in list
    // order wins.
    if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL) continue;
    if (!gtk_widget_get_visible(GTK_WIDGET(window))) continue;
    if (gtk_window_get_transient_for(window) != nullptr) continue;
    if (chosen == nullptr || gtk_window_is_active(window)) chosen = window;
  }
  // Null when nothing qualifies; the chooser is then made without a parent.
  return chosen;
}

// One open picker. The signal connection and the cancel hook each hold a reference, so the
// state outlives whichever of response and cancellation comes first.
struct OpenDialog {
  // Moved out by close(), so an empty pointer marks the dialog as already closed.
  glib::GObjectPtr<GtkFileChooserNative> dialog;
  // The id from g_signal_connect_data, needed to disconnect in close().
  gulong response_handler = 0;
  // Taken by on_response before answering; still set when cancellation closes the dialog, and then
  // dropped unanswered with the state.
  std::optional<async::Completion<Chosen>> done;

  // Closes without answering: the awaiting task is gone or answered already.
  void close() {
    // Moving the pointer out first makes the second of response and cancel hook return at once.
    const glib::GObjectPtr<GtkFileChooserNative> open = std::move(dialog);
    if (!open) return;
    // Disconnecting runs forget_state, which deletes the connection's reference, so every caller
    // must hold a reference of its own.
    g_signal_handler_disconnect(open.get(), response_handler);
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(open.get()));
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(open.get()));
  }
};

// Destroy notify for the connection's heap-allocated shared_ptr: deleting it drops that reference
// to the OpenDialog.
void forget_state(gpointer data, GClosure*) {
  delete static_cast<std::shared_ptr<OpenDialog>*>(data);
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // A copy first: disconnecting below frees the connection's reference.
  std::shared_ptr<OpenDialog> self = *static_cast<std::shared_ptr<OpenDialog>*>(data);
  Chosen chosen;
  // Any other response, such as cancel or a closed window, leaves chosen empty, and so does an
  // accepted pick with no filename.
  if (response == GTK_RESPONSE_ACCEPT) {
    const glib::GCharPtr name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (name) chosen = std::string(name.get());
  }
  // Taken out before close() so a later cancel hook finds nothing to answer, and answered after it
  // so the chooser is already hidden if the task resumes within the call.
  std::optional<async::Completion<Chosen>> done = std::exchange(self->done, std::nullopt);
  self->close();
  if (done) std::move (*done)(std::move(chosen));
}

struct ShowDialog {
  PickOptions options;

  async::CancelHook operator()(async::Completion<Chosen> done) {
    // Without a display the pick answers nothing at once and returns an empty hook, as there is
    // nothing to cancel.
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
      log::err("Cannot open the file picker: no display");
      std::move(done)(std::nullopt);
      return {};
    }
    auto state = std::make_shared<OpenDialog>();
    // Stored before the dialog is shown, so the first response always finds done set.
    state->done.emplace(std::move(done));
    // An empty title passes null, leaving the title to GTK.
    state->dialog.reset(
        gtk_file_chooser_native_new(options.title.empty() ? nullptr : options.title.c_str(),
                                    program_window(), options.action, nullptr, nullptr));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(state->dialog.get()), TRUE);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(state->dialog.get());
    if (!options.start_folder.empty())
      gtk_file_chooser_set_current_folder(chooser, options.start_folder.c_str());
    if (!options.extensions.empty()) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, options.filter_name.c_str());
      for (const std::string& extension : options.extensions) {
        gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
      }
      gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
    // The connection gets its own heap copy of the shared_ptr, freed by forget_state when the
    // handler goes.
    state->response_handler = g_signal_connect_data(
        state->dialog.get(), "response", G_CALLBACK(on_response),
        new std::shared_ptr<OpenDialog>(state), forget_state, GConnectFlags{});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(state->dialog.get()));
    // The hook holds the third reference; it only closes, leaving done unanswered.
    return [state] { state->close(); };
  }
};

// A plain function around the await, for g++ 12's sake.
asio::awaitable<Chosen> show_dialog(PickOptions options) {
  return async::await_completion<Chosen>(ShowDialog{std::move(options)});
}

// With no Pickers in the context an empty one is used, whose empty functions select the native
// pickers.
Pickers provided_pickers() { return ui::try_use_context<Pickers>().value_or(Pickers{}); }

}  // namespace

asio::awaitable<std::optional<std::string>> native_pick_folder(FolderPickRequest request) {
  PickOptions options{.action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                      .title = std::move(request.title),
                      .start_folder = std::move(request.start_folder),
                      .filter_name = {},
                      .extensions = {}};
  asio::awaitable<Chosen> shown = show_dialog(std::move(options));
  co_return co_await std::move(shown);
}

asio::awaitable<std::optional<std::string>> native_pick_file(FilePickRequest request) {
  PickOptions options{.action = GTK_FILE_CHOOSER_ACTION_OPEN,
                      .title = std::move(request.title),
                      .start_folder = std::move(request.start_folder),
                      .filter_name = std::move(request.filter_name),
                      .extensions = std::move(request.extensions)};
  asio::awaitable<Chosen> shown = show_dialog(std::move(options));
  co_return co_await std::move(shown);
}

asio::awaitable<std::optional<std::string>> pick_folder(std::string title,
                                                        std::string start_folder) {
  FolderPickRequest request{.title = std::move(title), .start_folder = std::move(start_folder)};
  // Each member is checked on its own: a Pickers that provides only a file picker still gets the
  // native folder picker.
  FolderPicker picker = provided_pickers().folder;
  asio::awaitable<Chosen> picked =
      picker ? picker(std::move(request)) : native_pick_folder(std::move(request));
  co_return co_await std::move(picked);
}

asio::awaitable<std::optional<std::string>> pick_file(FilePickRequest request) {
  FilePicker picker = provided_pickers().file;
  asio::awaitable<Chosen> picked =
      picker ? picker(std::move(request)) : native_pick_file(std::move(request));
  co_return co_await std::move(picked);
}

}  // namespace tallisk::fs
