/*
 * Test helpers that open the program's GTK and WebKit window, drive its page through script
 * evaluation, and send it real X input. drive spawns a coroutine on the UI executor and turns the
 * GLib loop through wait_for until it ends. page_try and page_becomes build on drive, and most
 * page helpers build on them. Native widgets are reached by walking GTK's toplevels to the first
 * realized one that holds a web view. TestWindow and ProgramUnderTest close their windows before
 * removing their folders and services, so the web helper processes end first.
 */
#include "tests/window/window_harness.hpp"

#include "app/startup.hpp"
#include "platform/fs/pickers.hpp"
#include "platform/glib/handles.hpp"
#include "platform/ui/router.hpp"
#include "platform/ui/runtime.hpp"
#include "platform/window/program_folder.hpp"
#include "store/settings_file.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>

namespace tallisk::window::testing {
namespace {

using namespace std::chrono_literals;

// Iterates the loop until every shown window has drawn `count` more frames.
bool windows_drew(int count) {
  // Each Watched lives on the heap behind a unique_ptr, so the address handed to its tick callback
  // stays fixed while the vector grows.
  struct Watched {
    GtkWidget* widget;
    guint id = 0;
    int frames = 0;
  };
  std::vector<std::unique_ptr<Watched>> watched;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* at = toplevels; at != nullptr; at = at->next) {
    GtkWidget* widget = GTK_WIDGET(at->data);
    // An unmapped window gets no frame clock ticks, so waiting on it would never end.
    if (!gtk_widget_get_mapped(widget)) continue;
    auto& one =
        watched.emplace_back(std::make_unique<Watched>(Watched{GTK_WIDGET(g_object_ref(widget))}));
    one->id = gtk_widget_add_tick_callback(
        widget,
        [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
          ++static_cast<Watched*>(data)->frames;
          return G_SOURCE_CONTINUE;
        },
        one.get(), nullptr);
    // Queueing a draw makes the frame clock tick even when nothing on the window changed.
    gtk_widget_queue_draw(widget);
  }
  g_list_free(toplevels);
  // Example: with count 2 and two mapped windows, this waits until each has ticked twice. With no
  // mapped window, all_of over the empty vector is true at once.
  const bool drew = wait_for(
      [&] {
        return std::all_of(watched.begin(), watched.end(),
                           [&](const auto& w) { return w->frames >= count; });
      },
      10s);
  // Callbacks are removed whether or not the wait succeeded, before the Watched objects are freed
  // on return.
  for (const auto& one : watched) {
    gtk_widget_remove_tick_callback(one->widget, one->id);
    g_object_unref(one->widget);
  }
  return drew;
}

// The web views' helper processes are this process's children; GLib reaps them as they end.
bool web_processes_ended() {
  std::error_code error;
  // Each thread of this process lists its own children, so a child of any thread makes the result
  // false. If the folder cannot be read, the loop is empty and the result is true.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream children(task.path() / "children");
    std::string pid;
    // Any pid read means a child still exists, including one that has ended but is not yet reaped.
    if (children >> pid) return false;
  }
  return true;
}

}  // namespace

// recorded moves by pointer, so the callbacks that captured its raw address keep writing to it.
// The source's data_folder is left empty.
TestWindow::TestWindow(TestWindow&& other) noexcept
    : recorded(std::move(other.recorded)),
      window(std::move(other.window)),
      data_home(std::move(other.data_home)),
      data_folder(std::exchange(other.data_folder, {})) {}

TestWindow& TestWindow::operator=(TestWindow&& other) noexcept {
  // The old contents move into a local, so its destructor closes the old window and removes the
  // old folder, in the destructor's order, when this returns.
  TestWindow previous(std::move(*this));
  recorded = std::move(other.recorded);
  window = std::move(other.window);
  data_home = std::move(other.data_home);
  data_folder = std::exchange(other.data_folder, {});
  return *this;
}

TestWindow::~TestWindow() {
  // The window goes first, the loop runs, and only then is the folder it used removed.
  window.reset();
  // The web view's helper processes end with the window; let GLib finish with them.
  async::testing::run_pending();
  data_home.reset();
}

// A successful gtk_init_check also initializes GTK, so this must run before any window is made.
bool display_available() { return gtk_init_check(nullptr, nullptr) != FALSE; }

TestWindow open_test_window(Options options) {
  TestWindow test;
  test.data_home = std::make_unique<fs::testing::TempFolder>("tallisk-window-");
  test.data_folder = test.data_home->path();
  // The callbacks capture this raw pointer. It stays valid because Recorded stays at one heap
  // address when the TestWindow moves.
  Recorded* recorded = test.recorded.get();
  options.data_folder = test.data_folder;
  if (options.asset_folder.empty()) options.asset_folder = program_asset_folder();
  if (options.title.empty()) options.title = "Vorlane Tallisk";
  // Whatever the caller set for these is replaced, so every callback lands in Recorded.
  options.page_console = true;
  options.on_page_ready = [recorded] { ++recorded->pages_ready; };
  options.on_ui_message = [recorded](std::string_view text) {
    recorded->ui_messages.emplace_back(text);
  };
  options.open_external = [recorded](const std::string& uri) { recorded->opened.push_back(uri); };
  options.on_refused = [recorded](const std::string& uri) { recorded->refused.push_back(uri); };
  auto made = Window::create(std::move(options));
  if (!made) {
    ADD_FAILURE() << "window: " << made.error();
    // The TestWindow comes back with a null window, so callers must check it before use.
    return test;
  }
  test.window = std::move(*made);
  return test;
}

nlohmann::json page_value(Window& window, const std::string& expression) {
  // An empty outer optional means the 30-second default passed. The inner result can still hold
  // the page's own error.
  auto result = drive(window.evaluate_json(expression));
  if (!result) {
    ADD_FAILURE() << "no answer from the page for " << expression;
    return {};
  }
  if (!*result) {
    ADD_FAILURE() << expression << ": " << result->error();
    return {};
  }
  return std::move(result->value());
}

bool on_page(Window& window, const std::string& name, std::chrono::milliseconds limit) {
  // The first querySelector guards the second, so the expression is false rather than a thrown
  // error while no page element exists yet.
  return page_becomes(window,
                      "document.querySelector('#main [data-page]') && "
                      "document.querySelector('#main [data-page]').dataset.page === " +
                          js(name),
                      limit);
}

void click(Window& window, const std::string& selector) {
  // js quotes the selector, so quotes inside it cannot end the script's string literal.
  window.evaluate("document.querySelector(" + js(selector) + ").click()");
}

namespace {

// The first widget, depth first, that the test takes.
GtkWidget* find_widget(GtkWidget* widget, const std::function<bool(GtkWidget*)>& wanted) {
  // A widget is tested before its children, so a matching container wins over matches inside it.
  if (wanted(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* at = children; at != nullptr && found == nullptr; at = at->next) {
    found = find_widget(GTK_WIDGET(at->data), wanted);
  }
  g_list_free(children);
  return found;
}

GtkWidget* find_web_view(GtkWidget* widget) {
  return find_widget(widget, [](GtkWidget* w) { return WEBKIT_IS_WEB_VIEW(w); });
}

// The toplevel that shows a web view, and the view.
std::pair<GtkWidget*, GtkWidget*> program_window() {
  GList* toplevels = gtk_window_list_toplevels();
  std::pair<GtkWidget*, GtkWidget*> found{nullptr, nullptr};
  for (GList* at = toplevels; at != nullptr && found.first == nullptr; at = at->next) {
    GtkWidget* toplevel = GTK_WIDGET(at->data);
    // Popups and unrealized windows are skipped; later code needs the toplevel's GdkWindow.
    if (gtk_window_get_window_type(GTK_WINDOW(toplevel)) != GTK_WINDOW_TOPLEVEL ||
        !gtk_widget_get_realized(toplevel)) {
      continue;
    }
    // The first such toplevel in GTK's list wins.
    if (GtkWidget* view = find_web_view(toplevel)) found = {toplevel, view};
  }
  g_list_free(toplevels);
  return found;
}

}  // namespace

std::optional<ScreenPoint> element_on_screen(Window& window, const std::string& selector) {
  // The script centres the element in the view and returns its centre in viewport CSS pixels, or
  // null when nothing matches.
  const std::optional<nlohmann::json> centre = page_try(
      window,
      "(() => { const e = document.querySelector(" + js(selector) +
          "); if (!e) return null; e.scrollIntoView({block: 'center'}); const r = "
          "e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()");
  const auto [toplevel, view] = program_window();
  // A null from the page is not an array, so it also yields empty.
  if (!centre || !centre->is_array() || toplevel == nullptr) return std::nullopt;
  int view_x = 0;
  int view_y = 0;
  int origin_x = 0;
  int origin_y = 0;
  // Screen point = toplevel origin + view offset in the toplevel + page point, with fractions
  // truncated. Example: origin (100,50), view at (0,30) and centre (200.7,80.2) give (300,160).
  gtk_widget_translate_coordinates(view, toplevel, 0, 0, &view_x, &view_y);
  gdk_window_get_origin(gtk_widget_get_window(toplevel), &origin_x, &origin_y);
  // The page's pixels are the view's at the page's usual zoom.
  return ScreenPoint{origin_x + view_x + static_cast<int>((*centre)[0].get<double>()),
                     origin_y + view_y + static_cast<int>((*centre)[1].get<double>())};
}

unsigned long toplevel_xid() {
  GtkWidget* toplevel = program_window().first;
  // GDK_WINDOW_XID only applies to an X11 GdkWindow, so this needs the X backend.
  return toplevel != nullptr ? GDK_WINDOW_XID(gtk_widget_get_window(toplevel)) : 0;
}

bool press_close_button() {
  const unsigned long xid = toplevel_xid();
  if (xid == 0) return false;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  // This builds the client message a window manager sends on close: type WM_PROTOCOLS, with the
  // WM_DELETE_WINDOW atom as the first long.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // XFlush pushes the event to the server now rather than when the loop next flushes.
  XSendEvent(display, xid, False, NoEventMask, &event);
  XFlush(display);
  // True only means the message went out, not that the window closed.
  return true;
}

namespace {

GtkWidget* menu_item_labelled(GtkWidget* shell, const std::string& label) {
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* at = children; at != nullptr && found == nullptr; at = at->next) {
    GtkWidget* child = GTK_WIDGET(at->data);
    // Children that are not menu items have no label and are passed over; labels must match
    // exactly.
    const char* text =
        GTK_IS_MENU_ITEM(child) ? gtk_menu_item_get_label(GTK_MENU_ITEM(child)) : nullptr;
    if (text != nullptr && label == text) found = child;
  }
  g_list_free(children);
  return found;
}

}  // namespace

bool choose_menu_item(const std::string& menu, const std::string& item) {
  GtkWidget* toplevel = program_window().first;
  // Each step is null when the step before it was, so any missing menu bar, title, submenu or item
  // ends in false.
  GtkWidget* bar = toplevel != nullptr
                       ? find_widget(toplevel, [](GtkWidget* w) { return GTK_IS_MENU_BAR(w); })
                       : nullptr;
  GtkWidget* title = bar != nullptr ? menu_item_labelled(bar, menu) : nullptr;
  GtkWidget* submenu = title != nullptr ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(title)) : nullptr;
  GtkWidget* chosen = submenu != nullptr ? menu_item_labelled(submenu, item) : nullptr;
  if (chosen == nullptr) return false;
  gtk_menu_item_activate(GTK_MENU_ITEM(chosen));
  return true;
}

bool end_page_process() {
  GtkWidget* view = program_window().second;
  if (view == nullptr) return false;
  webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(view));
  return true;
}

std::vector<int> page_process_ids() {
  // Each process's parent and name, from "pid (comm) state ppid ...".
  std::map<int, std::pair<int, std::string>> processes;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only all-digit entries under /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The name may contain parentheses itself, so the last ')' ends it. Example: "812
    // (WebKitWebProces) S 790 ..." gives name "WebKitWebProces" and parent 790.
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    // A line too short to hold the one-character state and a space after the ')' is skipped.
    if (open == std::string::npos || close == std::string::npos || close + 4 > line.size()) {
      continue;
    }
    std::istringstream rest(line.substr(close + 4));  // past ") S "
    int parent = 0;
    rest >> parent;
    processes[std::stoi(name)] = {parent, line.substr(open + 1, close - open - 1)};
  }
  const int self = static_cast<int>(getpid());
  auto descends_from_self = [&](int pid) {
    // The walk follows parent links up. It stops at pid 1 or 0, after 64 hops, or at a pid this
    // scan did not read.
    for (int hops = 0; pid > 1 && hops < 64; ++hops) {
      const auto found = processes.find(pid);
      if (found == processes.end()) return false;
      pid = found->second.first;
      // Only ancestors are compared with self, never the pid itself, so this process is not
      // counted.
      if (pid == self) return true;
    }
    return false;
  };
  std::vector<int> pages;
  for (const auto& [pid, process] : processes) {
    // The kernel keeps 15 bytes of the name: "WebKitWebProces".
    if (process.second.starts_with("WebKitWebProc") && descends_from_self(pid))
      pages.push_back(pid);
  }
  return pages;
}

bool run_command(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  std::vector<gchar*> args;
  // The pointers borrow argv's strings, which outlive the spawn call; the array must end in null.
  for (const std::string& arg : argv) args.push_back(const_cast<gchar*>(arg.c_str()));
  args.push_back(nullptr);
  GPid pid = 0;
  GError* error = nullptr;
  // DO_NOT_REAP_CHILD leaves the exit status for the child watch below to collect.
  if (g_spawn_async(nullptr, args.data(), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                    nullptr, nullptr, &pid, &error) == FALSE) {
    std::cerr << argv.front() << ": " << error->message << "\n";
    g_error_free(error);
    return false;
  }
  struct Ended {
    bool done = false;
    gint status = 0;
  };
  // Shared with the watch, which may outlive this call when the command would not die.
  auto ended = std::make_shared<Ended>();
  g_child_watch_add(
      pid,
      [](GPid child, gint status, gpointer data) {
        // The heap shared_ptr is the watch's own reference; deleting it drops that reference after
        // the status is recorded.
        auto* holder = static_cast<std::shared_ptr<Ended>*>(data);
        (*holder)->done = true;
        (*holder)->status = status;
        delete holder;
        g_spawn_close_pid(child);
      },
      new std::shared_ptr<Ended>(ended));
  const bool in_time = wait_for([&] { return ended->done; }, limit);
  if (!in_time) {
    // After the kill, up to five more seconds let the watch reap the child. The result is false
    // either way.
    kill(pid, SIGKILL);
    wait_for([&] { return ended->done; }, std::chrono::seconds(5));
  }
  // g_spawn_check_wait_status is true only for a normal exit with status zero.
  return in_time && g_spawn_check_wait_status(ended->status, nullptr);
}

bool type_over_field(Window& window, const std::string& selector, const std::string& text,
                     int delay_ms) {
  // Any answer other than true ends the call, including no answer within page_try's five seconds.
  if (page_try(window, "document.fonts.ready.then(() => true)") != nlohmann::json(true))
    return false;
  const std::string focused =
      "document.activeElement === document.querySelector(" + js(selector) + ")";
  // A busy machine can move the field between reading its place and the click's arrival (a
  // re-render, a scroll), so the field is found and clicked again until the click focuses it.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The place is read again on each attempt, after any re-render or scroll.
    const auto at = element_on_screen(window, selector);
    if (!at) return false;
    // --sync waits until the pointer has arrived before the click goes out.
    if (!run_command({"xdotool", "mousemove", "--sync", std::to_string(at->x),
                      std::to_string(at->y), "click", "1"})) {
      return false;
    }
    // ctrl+a selects the field's old text first, so the typed text replaces it.
    if (page_becomes(window, focused, std::chrono::seconds(3))) {
      return run_command(
          {"xdotool", "key", "ctrl+a", "type", "--delay", std::to_string(delay_ms), text});
    }
  }
  ADD_FAILURE() << "three clicks did not focus the field " << selector;
  return false;
}

std::string save_screenshot(const std::string& name) {
  // A failure to create the folder is not checked here; it surfaces as the capture failing.
  const std::filesystem::path folder = TALLISK_SCREENSHOT_FOLDER;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::string path = (folder / (name + ".png")).string();
  // Let pending redraws reach the X server first.
  async::testing::run_pending();
  // gdk_display_sync waits until the X server has handled every request sent so far.
  gdk_display_sync(gdk_display_get_default());
  gchar* argv[] = {const_cast<gchar*>("import"), const_cast<gchar*>("-window"),
                   const_cast<gchar*>("root"), const_cast<gchar*>(path.c_str()), nullptr};
  gint status = 0;
  GError* raw_error = nullptr;
  const bool spawned = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                    nullptr, nullptr, &status, &raw_error) != FALSE;
  // The wrapper owns the error and frees it on every return; it stays null when the spawn
  // succeeded.
  const glib::GErrorPtr spawn_error(raw_error);
  if (!spawned) {
    std::cerr << "screenshot: " << spawn_error->message << "\n";
    return {};
  }
  if (!g_spawn_check_wait_status(status, nullptr)) {
    std::cerr << "screenshot: import failed\n";
    return {};
  }
  return path;
}

}  // namespace tallisk::window::testing

namespace tallisk::window::testing {

std::optional<nlohmann::json> page_try(Window& window, const std::string& expression,
                                       std::chrono::milliseconds limit) {
  // A timeout and a page error both become empty, whereas page_value fails the test for either.
  auto result = drive(window.evaluate_json(expression), limit);
  if (!result || !*result) return std::nullopt;
  return std::move(result->value());
}

bool page_becomes(Window& window, const std::string& expression, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Wrapping the expression in !!( ) makes any truthy value compare equal to JSON true; an error
    // or a timeout counts as not yet. Each poll may wait up to five seconds, so the loop can
    // overrun the limit by that much.
    if (page_try(window, "!!(" + expression + ")") == nlohmann::json(true)) return true;
    // The deadline is checked after a poll, so a zero limit still asks once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Nothing tells when an arbitrary expression comes true: ask again shortly.
    wait_for([] { return false; }, 50ms);
  }
}

bool dialog_open(Window& window, const std::string& title) {
  return page_becomes(
      window, "Swal.isVisible() && document.querySelector('.swal2-title').textContent.includes(" +
                  js(title) + ")");
}

// JSON string escaping yields a valid JavaScript string literal: a'b"c becomes "a'b\"c".
std::string js(const std::string& text) { return nlohmann::json(text).dump(); }

std::string save_page_screenshot(Window& window, const std::string& name, const PaintedPage& wait) {
  // boxed is defined by the enclosing script built below; an element counts only with nonzero
  // width and height.
  const std::string laid_out =
      wait.shows.empty() ? "[...document.querySelectorAll('#main [data-page] *')].some(boxed)"
                         : "(e => !!e && boxed(e))(document.querySelector(" + js(wait.shows) + "))";
  // Endless animations (the background lines) never settle; a dialog or notice coming or going
  // does.
  const std::string settled =
      "(() => { const boxed = e => { const r = e.getBoundingClientRect(); return r.width > 0 && "
      "r.height > 0; }; "
      "return " +
      laid_out +
      " && !document.querySelector('.swal2-backdrop-hide') && "
      "document.getAnimations().every(a => a.playState !== 'running' || "
      "a.effect.getComputedTiming().iterations === Infinity)" +
      (wait.without_notices ? " && !document.querySelector('[data-notify=\"container\"]')" : "") +
      "; })()";
  if (!page_becomes(window, settled, 30s)) {
    ADD_FAILURE() << name << ": the page never settled";
    return {};
  }
  // After the fonts load, the second requestAnimationFrame runs only once the frame holding the
  // first has been produced.
  const auto painted =
      page_try(window,
               "document.fonts.ready.then(() => new Promise(done => "
               "requestAnimationFrame(() => requestAnimationFrame(() => done(true)))))",
               30s);
  // windows_drew(2) then checks that GTK drew two frames of every shown window as well.
  if (painted != nlohmann::json(true) || !windows_drew(2)) {
    ADD_FAILURE() << name << ": the page was never drawn";
    return {};
  }
  std::string path = save_screenshot(name);
  EXPECT_FALSE(path.empty()) << name;
  return path;
}

std::unique_ptr<ProgramUnderTest> ProgramUnderTest::start(
    app::MainWindowOptions options,
    const std::function<void(const ProgramUnderTest&)>& before_window,
    const std::filesystem::path& kept_data_home, Service service) {
  // Without a display it returns null before any process-wide setting changes.
  if (!display_available()) return nullptr;
  std::unique_ptr<ProgramUnderTest> program(new ProgramUnderTest());
  // Never the user's own data folder.
  program->surroundings_.emplace(service == Service::later);
  if (!program->surroundings_->ready()) return nullptr;
  if (!kept_data_home.empty()) {
    program->kept_data_home_ = kept_data_home;
    // The environment is set before prepare_start runs, so anything prepare_start reads from it
    // sees the kept folder.
    setenv("XDG_DATA_HOME", kept_data_home.c_str(), 1);
  }
  // The tees start before prepare_start and the window, so their output from the start is
  // captured.
  program->output_ = std::make_unique<OutputTee>(STDOUT_FILENO);
  program->errors_ = std::make_unique<OutputTee>(STDERR_FILENO);
  const app::Prepared prepared = app::prepare_start();
  program->data_folder_ = prepared.data_folder;
  // before_window sees the data folder prepare_start chose, before the window opens.
  if (before_window) before_window(*program);
  options.page_console = true;
  program->main_window_ = app::MainWindow::open(prepared, std::move(options));
  return program;
}

ProgramUnderTest::~ProgramUnderTest() {
  // Teardown order: window, then up to ten seconds for its helper children to be reaped, then the
  // surroundings. The tees go last, so teardown output is still captured.
  main_window_.reset();
  // The web view's processes end with the window; the next test's window starts its own.
  wait_for(web_processes_ended, 10s);
  surroundings_.reset();
  errors_.reset();
  output_.reset();
}

void ProgramUnderTest::show(Route route) {
  const std::optional<ui::RouterContext> router =
      main_window_->runtime().find_context<ui::RouterContext>();
  if (!router) {
    ADD_FAILURE() << "the program has no router";
    return;
  }
  // The path is appended to the router's history list.
  router->history.update(
      [&](std::vector<std::string>& paths) { paths.emplace_back(route_path(route)); });
}

namespace {

// The string is taken by value, so the coroutine frame owns its copy.
asio::awaitable<std::optional<std::string>> chosen_at_once(std::string chosen) { co_return chosen; }

}  // namespace

app::MainWindowOptions with_folder_picker(const std::string& chosen) {
  fs::Pickers pickers{
      .folder = [&chosen](fs::FolderPickRequest) { return chosen_at_once(chosen); }};
  return {.asset_folder = {},
          .open_external = [](const std::string&) {},
          .on_refused = {},
          .page_console = true,
          .parts = {.pickers = std::move(pickers)}};
}

void save_logged_in_settings(const ProgramUnderTest& program, const std::string& user_email,
                             const std::filesystem::path& project_folder) {
  AppConfig settings;
  // With no project folder given, the data folder is used.
  settings.project_folder =
      project_folder.empty() ? program.data_folder() : project_folder.string();
  settings.api_key = std::string(standin::usual_api_key);
  settings.user_email = user_email;
  store::save_config(program.data_folder(), settings, store::Notices{});
}

}  // namespace tallisk::window::testing
