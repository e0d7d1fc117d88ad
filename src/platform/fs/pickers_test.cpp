/*
 * Drives the native pickers against a real display: each fixture test starts a pick in an
 * async::Scope, waits with run_until for the GTK chooser dialog to appear, then answers or cancels
 * it and checks what the awaiting task received. TearDown cancels the scope and waits for every
 * chooser to close before destroying the parent window. A last test, needing no display, provides
 * fake Pickers through ui::testing::Provided and checks that pick_folder and pick_file call them
 * with the request.
 */
#include "platform/fs/pickers.hpp"

#include "platform/async/scope.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/fs/testing/temp_folder.hpp"
#include "platform/glib/handles.hpp"
#include "platform/ui/testing/provided.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tallisk::fs {
namespace {

using async::testing::run_until;
using Chosen = std::optional<std::string>;

// The file chooser the native picker shows (without a portal it is a GTK dialog of ours).
GtkWindow* open_chooser() {
  // Keeps the last visible chooser dialog in list order; null when none is shown.
  const glib::GListPtr all(gtk_window_list_toplevels());
  GtkWindow* found = nullptr;
  for (GList* it = all.get(); it != nullptr; it = it->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) {
      found = GTK_WINDOW(it->data);
    }
  }
  return found;
}

class NativePickers : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    // A visible, non-transient top-level for program_window to choose as the parent, which the
    // folder test checks.
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(window);
    std::filesystem::create_directories(temp.path() / "inner");
    // canonical resolves the temp path, which the exact comparison with the folder GTK reports
    // needs.
    folder = std::filesystem::canonical(temp.path());
    std::filesystem::path file = folder / "kept.bvp";
    // An empty kept.bvp, so the folder holds one file that matches the .bvp filter.
    FILE* f = std::fopen(file.c_str(), "w");
    std::fclose(f);
  }
  void TearDown() override {
    // Cancelling ends any pick still running, whose cancel hook closes its chooser; the wait keeps
    // a closing dialog from outliving the window.
    scope.cancel();
    run_until([] { return open_chooser() == nullptr; }, std::chrono::seconds(5));
    gtk_widget_destroy(window);
  }

  // Starts the await in a task; `result` is set when it returns.
  void start(asio::awaitable<Chosen> pick) {
    // result is written only when the awaited pick returns, so an unset result means the task is
    // still waiting.
    scope.spawn(
        [](asio::awaitable<Chosen> picking, std::optional<Chosen>& out) -> asio::awaitable<void> {
          Chosen chosen = co_await std::move(picking);
          out = std::move(chosen);
        }(std::move(pick), result));
  }

  GtkWindow* wait_for_chooser() {
    GtkWindow* chooser = nullptr;
    // Polls up to 10 seconds; returns null when no chooser appeared.
    run_until([&] { return (chooser = open_chooser()) != nullptr; }, std::chrono::seconds(10));
    return chooser;
  }

  GtkWidget* window = nullptr;
  testing::TempFolder temp{"pickers_test-"};
  std::filesystem::path folder;
  async::Scope scope;
  std::optional<Chosen> result;
};

TEST_F(NativePickers, FolderPickerIsModalToTheWindowAndAnswersTheChosenFolder) {
  start(native_pick_folder({.title = "Pick one", .start_folder = folder.string()}));
  GtkWindow* chooser = wait_for_chooser();
  ASSERT_NE(chooser, nullptr);
  // program_window chose the fixture's window as the parent.
  EXPECT_EQ(gtk_window_get_transient_for(chooser), GTK_WINDOW(window));
  EXPECT_TRUE(gtk_window_get_modal(chooser));
  EXPECT_STREQ(gtk_window_get_title(chooser), "Pick one");
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)),
            GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  EXPECT_FALSE(result.has_value()) << "the task waits while the picker is open";

  // Nothing selected in a folder picker means the folder it shows.
  ASSERT_TRUE(run_until(
      [&] {
        // Waits until the chooser reports the fixture folder, so the accept below answers that
        // folder.
        const glib::GCharPtr current(
            gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser)));
        return current && folder == current.get();
      },
      std::chrono::seconds(10)));
  // Emits the response as a button would, reaching on_response with ACCEPT.
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(run_until([&] { return result.has_value(); }, std::chrono::seconds(10)));
  // The answer is the filename GTK returns, equal to the resolved folder path.
  EXPECT_EQ(*result, Chosen(folder.string()));
  EXPECT_TRUE(run_until([] { return open_chooser() == nullptr; }, std::chrono::seconds(5)));
}

TEST_F(NativePickers, CancelledPickersAnswerNothing) {
  // One pick per entry: a folder picker with all defaults and a file picker with a filter, both to
  // be cancelled.
  asio::awaitable<Chosen> (*const pickers[])(NativePickers&) = {
      [](NativePickers&) { return native_pick_folder({}); },
      [](NativePickers& t) {
        return native_pick_file({.title = {},
                                 .start_folder = t.folder.string(),
                                 .filter_name = "Project Files",
                                 .extensions = {"bvp"}});
      },
  };
  for (auto* make : pickers) {
    // Reset so the wait below sees this round's answer, not the previous one.
    result.reset();
    start(make(*this));
    GtkWindow* chooser = wait_for_chooser();
    ASSERT_NE(chooser, nullptr);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(run_until([&] { return result.has_value(); }, std::chrono::seconds(10)));
    // A cancelled pick still answers: result holds a value, and that value is nullopt.
    EXPECT_EQ(*result, std::nullopt);
  }
}

TEST_F(NativePickers, FilePickerOffersItsOneFilter) {
  start(native_pick_file({.title = {},
                          .start_folder = folder.string(),
                          .filter_name = "Project Files",
                          .extensions = {"bvp"}}));
  GtkWindow* chooser = wait_for_chooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_OPEN);
  const glib::GSListPtr filters(gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser)));
  // Exactly one filter: the picker adds only the named one built from the extensions.
  ASSERT_EQ(g_slist_length(filters.get()), 1U);
  EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "Project Files");
}

TEST_F(NativePickers, EndingTheTaskClosesThePicker) {
  start(native_pick_folder({}));
  ASSERT_NE(wait_for_chooser(), nullptr);
  // Cancelling the scope runs the cancel hook, which closes the chooser without answering, so
  // result stays unset.
  scope.cancel();
  EXPECT_TRUE(run_until([] { return open_chooser() == nullptr; }, std::chrono::seconds(5)));
  EXPECT_FALSE(result.has_value());
}

// The provided picker is what the view tests rely on; no display needed for it.
TEST(ProvidedPickers, TakeThePlaceOfTheNativeOnes) {
  std::optional<FolderPickRequest> seen;
  ui::testing::Provided fakes;
  // The fake records the request and answers a fixed path without any dialog.
  fakes.provide(Pickers{.folder = [&](FolderPickRequest request) -> asio::awaitable<Chosen> {
                          seen = request;
                          co_return "/picked/folder";
                        },
                        .file = [](FilePickRequest request) -> asio::awaitable<Chosen> {
                          co_return request.extensions.empty()
                              ? Chosen()
                              : Chosen("/picked/x." + request.extensions[0]);
                        }});
  std::optional<Chosen> folder_result;
  std::optional<Chosen> file_result;
  async::Scope scope;
  scope.spawn([](std::optional<Chosen>& folder_out,
                 std::optional<Chosen>& file_out) -> asio::awaitable<void> {
    Chosen folder = co_await pick_folder("Title", "/start");
    FilePickRequest request{
        .title = {}, .start_folder = {}, .filter_name = "P", .extensions = {"bvp"}};
    Chosen file = co_await pick_file(std::move(request));
    folder_out = std::move(folder);
    file_out = std::move(file);
  }(folder_result, file_result));
  // Both outputs are assigned after both awaits, so a set file_result means folder_result is set
  // too.
  ASSERT_TRUE(run_until([&] { return file_result.has_value(); }));
  EXPECT_EQ(*folder_result, Chosen("/picked/folder"));
  EXPECT_EQ(*file_result, Chosen("/picked/x.bvp"));
  ASSERT_TRUE(seen.has_value());
  // pick_folder packs its two arguments into the FolderPickRequest the fake saw.
  EXPECT_EQ(seen->title, "Title");
  EXPECT_EQ(seen->start_folder, "/start");
}

}  // namespace
}  // namespace tallisk::fs
