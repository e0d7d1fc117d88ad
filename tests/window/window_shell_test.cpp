// The window shell with a tiny test page: runs and their channels, the page's messages, the
// navigation rules and the page scheme, in a real web view.
#include "generated/asset_names.hpp"
#include "platform/fs/testing/temp_folder.hpp"
#include "platform/window/icon.hpp"
#include "platform/window/monitor.hpp"
#include "platform/window/page_origin.hpp"
#include "platform/window/program_folder.hpp"
#include "tests/window/window_harness.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <asio/post.hpp>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace tallisk::window {
namespace {

using nlohmann::json;
using testing::drive;
using testing::page_value;
using testing::wait_for;

// The fifteen bundled assets the test page shows, built once in a function-local static; test_page
// draws one image per name and the scheme test expects exactly this many images to load.
const std::vector<std::string_view>& all_assets() {
  static const std::vector<std::string_view> names{
      assets::loading_svg, assets::logo_png,   assets::down_gif,      assets::config_gif,
      assets::add_gif,     assets::edit_gif,   assets::script_gif,    assets::alert_gif,
      assets::blog_gif,    assets::upload_gif, assets::time_gif,      assets::note_gif,
      assets::submit_gif,  assets::marked_gif, assets::identified_gif};
  return names;
}

// Builds the page the window opens by default: one image per asset, then the two outside links and
// the form that OutsideAddressesNeverReplaceOurPage triggers. The head script runs before any
// other script on the page and sends "early" plus the type of __tallisk_channel, so that first
// message shows whether the channel already exists.
std::string test_page() {
  std::string images;
  for (std::string_view name : all_assets()) {
    images += "<img style=\"width:64px;margin:6px\" src=\"" + assets::asset_url(name) + "\">";
  }
  return R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Window test</title>
<script>
  window.__marker = 'ours';
  // Our page's first script already finds the ways back.
  __tallisk_send('early ' + typeof __tallisk_channel);
</script></head>
<body style="font-family: sans-serif; background: #f4f3ef; color: #252422">
<h2>Tallisk window test</h2>
<div>)" + images +
         R"(</div>
<p><a id="out" href="https://example.com/outside">outside link</a>
 <a id="blank" href="https://example.com/blank" target="_blank">new window link</a></p>
<form id="form" method="post" action="https://example.com/form"><input name="a" value="1"></form>
</body></html>)";
}

class WindowShell : public ::testing::Test {
 protected:
  // Skips the test without a display; otherwise every WindowShell test starts with a window
  // showing test_page that has loaded once.
  void SetUp() override {
    if (!testing::display_available()) GTEST_SKIP() << "no display";
    open({});
  }

  // Tests may call this again with their own options, which replaces test_ and its recorded events
  // with a new window; an empty page falls back to test_page.
  void open(Options options) {
    if (options.page.empty()) options.page = test_page();
    test_ = testing::open_test_window(std::move(options));
    ASSERT_TRUE(test_.window);
    ASSERT_TRUE(wait_for([&] { return test_.recorded->pages_ready >= 1; })) << "page never loaded";
  }

  Window& window() { return *test_.window; }
  testing::Recorded& recorded() { return *test_.recorded; }

  // Every value the run sends until its channel ends or `count` arrived.
  std::vector<json> take(ScriptRun& run, std::size_t count) {
    // Stops on either failure from drive: no value within ten seconds (outer empty) or the channel
    // ended (inner nullopt), so a short vector in the EXPECT_EQ shows how many values arrived.
    std::vector<json> values;
    for (std::size_t i = 0; i < count; ++i) {
      auto value = drive(run.next(), std::chrono::seconds(10));
      if (!value || !*value) break;
      values.push_back(**value);
    }
    return values;
  }

  // Both halves are needed: the address must be our own origin, and the marker set by our page's
  // head script must still be there, so a fresh document at the same origin also fails.
  bool still_ours() {
    return is_own_origin(window().address()) && page_value(window(), "window.__marker") == "ours";
  }

  testing::TestWindow test_;
};

// The first recorded message comes from the head script, so "early function" proves the channel
// existed before the page's own scripts ran. Messages are kept as text: the quotes arrive
// unescaped and the number 42 arrives as "42".
TEST_F(WindowShell, ThePageCanTalkBeforeItsOwnScriptsRun) {
  EXPECT_EQ(window().address(), "tallisk://app/");
  ASSERT_TRUE(wait_for([&] { return !recorded().ui_messages.empty(); }));
  EXPECT_EQ(recorded().ui_messages.front(), "early function");

  window().evaluate("__tallisk_send('a \"quoted\" text'); __tallisk_send(42);");
  ASSERT_TRUE(wait_for([&] { return recorded().ui_messages.size() >= 3; }));
  EXPECT_EQ(recorded().ui_messages[1], "a \"quoted\" text");
  EXPECT_EQ(recorded().ui_messages[2], "42");
}

// Only the view provides a host: a window, alive or gone, is nobody's host by itself.
TEST_F(WindowShell, AWindowIsNoScriptHostOutsideTheView) {
  // Checked twice, with the window alive and after it is destroyed by the reset.
  EXPECT_EQ(script_host(), nullptr);
  test_.window.reset();
  EXPECT_EQ(script_host(), nullptr);
}

// The three values must come back in send order, and the nested object with true and null must
// survive the trip as JSON.
TEST_F(WindowShell, ARunsChannelDeliversItsValuesInOrder) {
  ScriptRun run = window().eval(
      "channel.send(1); channel.send({a: 'b', list: [true, null]}); "
      "channel.send('text');");
  EXPECT_EQ(take(run, 3),
            (std::vector<json>{1, json{{"a", "b"}, {"list", {true, nullptr}}}, "text"}));
}

TEST_F(WindowShell, TwoRunsAtOnceEachGetOnlyTheirOwnValues) {
  // Both runs declare a function of the same name; each stays its run's own, as two dialogs
  // opened from two button presses do.
  ScriptRun first = window().eval(
      "function answer(v) { channel.send('first ' + v); } "
      "window.answer_first = answer;");
  // The calls below interleave second, first, second; each take sees only its own run's values.
  // typeof answer being "undefined" afterwards shows that neither run's function declaration
  // reached the page's global scope.
  ScriptRun second = window().eval(
      "function answer(v) { channel.send('second ' + v); } "
      "window.answer_second = answer;");
  window().evaluate("answer_second(1); answer_first(2); answer_second(3);");
  EXPECT_EQ(take(second, 2), (std::vector<json>{"second 1", "second 3"}));
  EXPECT_EQ(take(first, 1), (std::vector<json>{"first 2"}));
  EXPECT_EQ(page_value(window(), "typeof answer"), "undefined");
}

TEST_F(WindowShell, AValueSentAfterItsRunWasReleasedReachesNoOne) {
  {
    // The inner scope ends here, releasing the run while window.late still holds a function that
    // sends on its channel.
    ScriptRun released = window().eval("window.late = () => channel.send('late');");
    // Wait until the run has been evaluated before letting it go.
    ASSERT_EQ(page_value(window(), "typeof window.late"), "function");
  }
  ScriptRun other = window().eval("window.marker = () => channel.send('marker');");
  window().evaluate("late(); marker();");
  // late() runs before marker(), yet the other run's first value is "marker", so the late value
  // did not land on this channel.
  EXPECT_EQ(take(other, 1), (std::vector<json>{"marker"}));
}

TEST_F(WindowShell, MessagesWithoutTheHostScriptsTokenAreDropped) {
  // Posts straight to both handlers for run ids 0 to 49 plus a forged UI message, then calls
  // real(). The run's first value must be "real", and "forged" must never appear among the UI
  // messages.
  ScriptRun run = window().eval("window.real = () => channel.send('real');");
  ASSERT_EQ(page_value(window(), "typeof window.real"), "function");
  // Straight to the handler, as a frame without our script could try.
  window().evaluate(
      "for (let id = 0; id < 50; ++id) window.webkit.messageHandlers.tallisk_run.postMessage("
      "JSON.stringify({run: id, value: 'forged'}));"
      "window.webkit.messageHandlers.tallisk_ui.postMessage('forged'); real();");
  EXPECT_EQ(take(run, 1), (std::vector<json>{"real"}));
  EXPECT_TRUE(std::find(recorded().ui_messages.begin(), recorded().ui_messages.end(), "forged") ==
              recorded().ui_messages.end());
}

// After the reload finishes (the second page ready), next() on the old run must complete with
// nullopt, meaning the channel ended, rather than time out.
TEST_F(WindowShell, AReloadEndsEveryChannel) {
  ScriptRun run = window().eval("window.after_reload = () => channel.send('stale');");
  ASSERT_EQ(page_value(window(), "typeof window.after_reload"), "function");
  window().reload();
  ASSERT_TRUE(wait_for([&] { return recorded().pages_ready >= 2; }));
  auto ended = drive(run.next(), std::chrono::seconds(10));
  ASSERT_TRUE(ended);
  EXPECT_EQ(*ended, std::nullopt);
}

// One way of leaving the page: the script that triggers it, the address expected among the refused
// ones, and whether that address must also be handed to the browser. Only the two link clicks and
// window.open expect the hand-off; a location change, a form post and a frame are only refused.
struct Outside {
  const char* name;
  const char* script;
  const char* uri;
  bool handed_to_browser;
};

TEST_F(WindowShell, OutsideAddressesNeverReplaceOurPage) {
  const Outside cases[] = {
      {"link click", "document.getElementById('out').click()", "https://example.com/outside", true},
      {"target=_blank link", "document.getElementById('blank').click()",
       "https://example.com/blank", true},
      {"window.open", "window.open('https://example.com/feedback/1', '_blank')",
       "https://example.com/feedback/1", true},
      {"location assignment", "location.href = 'https://example.com/moved'",
       "https://example.com/moved", false},
      {"form post", "document.getElementById('form').submit()", "https://example.com/form", false},
      {"outside frame",
       "document.body.appendChild(Object.assign(document.createElement('iframe'), "
       "{src: 'https://example.com/frame'}))",
       "https://example.com/frame", false},
  };
  for (const Outside& c : cases) {
    SCOPED_TRACE(c.name);
    window().evaluate(c.script);
    // Each case waits until its address is refused before checking the hand-off and that our page
    // is still in place.
    ASSERT_TRUE(wait_for(
        [&] {
          return std::find(recorded().refused.begin(), recorded().refused.end(), c.uri) !=
                 recorded().refused.end();
        },
        std::chrono::seconds(10)));
    const bool handed = std::find(recorded().opened.begin(), recorded().opened.end(), c.uri) !=
                        recorded().opened.end();
    EXPECT_EQ(handed, c.handed_to_browser);
    EXPECT_TRUE(still_ours());
  }
  // A single ready page after all six cases means that none of them caused even a reload of our
  // own page.
  EXPECT_EQ(recorded().pages_ready, 1);
}

TEST_F(WindowShell, TheSchemeServesAssetsWithTheirTypeAndRefusesPathsOutside) {
  // The % is replaced by the quoted path. A rejected fetch, which is a network error, yields
  // "refused", unlike a 404 response that still has a status and a type.
  const std::string fetch_status =
      "fetch(%).then(r => r.status + ' ' + (r.headers.get('content-type') || ''), "
      "e => 'refused')";
  auto status_of = [&](const std::string& path) {
    std::string script = fetch_status;
    // find('%') finds the template's own % because the path is not inserted yet, so encoded paths
    // such as "%2F" that come in afterwards are left alone.
    script.replace(script.find('%'), 1, "'" + path + "'");
    return page_value(window(), script);
  };
  EXPECT_EQ(status_of(assets::asset_url(assets::loading_svg)), "200 image/svg+xml");
  EXPECT_EQ(status_of(assets::asset_url(assets::logo_png)), "200 image/png");
  EXPECT_EQ(status_of(assets::asset_url(assets::marked_gif)), "200 image/gif");
  // "/" serves the page itself. Unknown assets and paths get a 404 with a text type, but encoded
  // "../" and absolute paths are refused outright.
  EXPECT_EQ(status_of("/"), "200 text/html");
  EXPECT_EQ(status_of("/assets/none.png"), "404 text/plain");
  EXPECT_EQ(status_of("/elsewhere"), "404 text/plain");
  EXPECT_EQ(status_of("/assets/..%2F" + std::string(assets::logo_png)), "refused");
  EXPECT_EQ(status_of("/assets/%2e%2e%2f%2e%2e%2fwindow_shell_test"), "refused");
  EXPECT_EQ(status_of("/assets/%2Fetc%2Fpasswd"), "refused");
  // The asset's bytes arrive whole.
  const std::string svg_text = page_value(
      window(), "fetch('" + assets::asset_url(assets::loading_svg) + "').then(r => r.text())");
  EXPECT_NE(svg_text.find("<svg"), std::string::npos);
  EXPECT_NE(svg_text.find("animateTransform"), std::string::npos);
  // Our images really load in the page.
  EXPECT_EQ(page_value(window(),
                       "new Promise(done => { const all = [...document.images]; "
                       "const check = () => all.every(i => i.complete) ? "
                       "done(all.filter(i => i.naturalWidth > 0).length) : "
                       "setTimeout(check, 20); check(); })"),
            static_cast<int>(all_assets().size()));
}

TEST_F(WindowShell, ASymlinkOutOfTheAssetFolderIsRefusedAndPageFilesAreServed) {
  // The temporary folder holds secret.txt at its root and assets/leak.txt, a symlink pointing to
  // it, next to a real assets/inside.css. open replaces the window from SetUp with one that serves
  // this folder and the in-memory /lib/app.js.
  const ::tallisk::fs::testing::TempFolder served("tallisk-served-");
  const std::filesystem::path& root = served.path();
  const std::filesystem::path folder = root / "assets";
  std::filesystem::create_directories(folder);
  std::ofstream(root / "secret.txt") << "secret";
  std::ofstream(folder / "inside.css") << "body {}";
  std::filesystem::create_symlink(root / "secret.txt", folder / "leak.txt");
  Options options;
  options.asset_folder = folder;
  options.page_files = [](std::string_view path) -> std::optional<PageFile> {
    if (path == "/lib/app.js") return PageFile{"window.lib = 1;", "text/javascript"};
    return std::nullopt;
  };
  open(std::move(options));
  auto fetched = [&](const std::string& path) {
    return page_value(window(), "fetch('" + path +
                                    "').then(r => r.status + ' ' + r.headers.get('content-type'), "
                                    "e => 'refused')");
  };
  // A real file inside the folder is served, the symlink leading out of it is refused like a
  // traversal, and a page-file path that the callback does not know gets a 404.
  EXPECT_EQ(fetched("/assets/inside.css"), "200 text/css");
  EXPECT_EQ(fetched("/assets/leak.txt"), "refused");
  EXPECT_EQ(fetched("/lib/app.js"), "200 text/javascript");
  EXPECT_EQ(fetched("/lib/other.js"), "404 text/plain");
}

TEST_F(WindowShell, EvaluateJsonReportsThePagesErrors) {
  // A thrown error still completes the drive (outer true) but as an error whose text holds the
  // thrown message. Evaluating undefined gives JSON null, and a promise is awaited for its value.
  auto thrown = drive(window().evaluate_json("(() => { throw new Error('broken'); })()"));
  ASSERT_TRUE(thrown);
  ASSERT_FALSE(*thrown);
  EXPECT_NE(thrown->error().find("broken"), std::string::npos);
  EXPECT_EQ(page_value(window(), "undefined"), json());
  EXPECT_EQ(page_value(window(), "Promise.resolve({n: 2})"), (json{{"n", 2}}));
}

TEST_F(WindowShell, RunReturnsWhenTheWindowCloses) {
  // Posted as the program's tasks are: the main loop runs them.
  bool ran = false;
  // The posted task runs only once window().run() drives the main loop; it closes the window, and
  // run() must return after that.
  asio::post(async::ui_executor(), [&] {
    ran = true;
    window().close();
  });
  window().run();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(window().is_open());
  // Nothing reaches a closed page, and a run has no page to run in.
  ScriptRun run = window().eval("channel.send(1)");
  auto ended = drive(run.next(), std::chrono::seconds(5));
  ASSERT_TRUE(ended);
  EXPECT_EQ(*ended, std::nullopt);
}

// The close button and the menu's Quit both ask the owner, who alone decides: false keeps the
// window (and its page), true closes it as an unasked window closes.
TEST_F(WindowShell, CloseAndQuitAskTheOwnerWhetherToCloseNow) {
  struct Case {
    const char* name;
    bool by_menu;
    bool answer;
  };
  const Case cases[] = {{"close button, kept", false, false},
                        {"close button, closed", false, true},
                        {"Quit, kept", true, false},
                        {"Quit, closed", true, true}};
  // Each case opens a fresh window whose owner counts the requests and answers the case's value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    Options options;
    options.on_close_request = [&asked, answer = c.answer] {
      ++asked;
      return answer;
    };
    open(std::move(options));
    ASSERT_TRUE(c.by_menu ? testing::choose_menu_item("Application", "Quit")
                          : testing::press_close_button());
    // After the first request, a 300 ms pause (the predicate is never true) lets a second request
    // arrive, which the count check below would catch.
    EXPECT_TRUE(wait_for([&] { return asked == 1; }, std::chrono::seconds(10)));
    wait_for([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(asked, 1);
    // The owner's answer alone decides: true closes the window, false keeps it open with our page
    // still loaded.
    EXPECT_EQ(window().is_open(), !c.answer);
    if (!c.answer) {
      EXPECT_TRUE(still_ours()) << "the page stays as it was";
      EXPECT_TRUE(window().page_loaded());
    }
  }
}

// Once the page's process has ended, a script would reach no page until ours has loaded again.
TEST_F(WindowShell, NoPageIsLoadedFromThePageProcessEndUntilOursLoadsAgain) {
  EXPECT_TRUE(window().page_loaded());
  // Kills the web view's page process. page_loaded must turn false until the reload raises
  // pages_ready above the count taken before it.
  ASSERT_TRUE(testing::end_page_process());
  EXPECT_TRUE(wait_for([&] { return !window().page_loaded(); }, std::chrono::seconds(10)));
  const int ready = recorded().pages_ready;
  window().reload();
  EXPECT_TRUE(wait_for([&] { return recorded().pages_ready > ready; }));
  EXPECT_TRUE(window().page_loaded());
  EXPECT_TRUE(still_ours());
}

// A popup menu of this process (the web view's context menu is one) is on screen.
bool popup_menu_shown() {
  bool shown = false;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* at = toplevels; at != nullptr; at = at->next) {
    GtkWindow* popup = GTK_WINDOW(at->data);
    if (gtk_window_get_window_type(popup) == GTK_WINDOW_POPUP &&
        gtk_widget_get_visible(GTK_WIDGET(popup)) &&
        GTK_IS_MENU(gtk_bin_get_child(GTK_BIN(popup)))) {
      shown = true;
    }
  }
  g_list_free(toplevels);
  return shown;
}

// argv points into the strings of the by-value arguments, which stay alive until the synchronous
// spawn returns; the nullptr ends the list as g_spawn_sync requires. Success needs both a started
// process and a successful exit status, and xdotool is looked up in PATH.
bool xdotool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "xdotool");
  std::vector<gchar*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  gint status = 0;
  return g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                      nullptr, &status, nullptr) != FALSE &&
         g_spawn_check_wait_status(status, nullptr) != FALSE;
}

// A contextmenu listener counts the right clicks that reach the page.
TEST_F(WindowShell, ARightClickOpensNoMenuOfTheWebView) {
  window().evaluate(
      "window.__right_clicks = 0; "
      "document.addEventListener('contextmenu', () => { window.__right_clicks += 1; });");
  ASSERT_EQ(page_value(window(), "window.__right_clicks"), 0);
  // The middle of the page, in screen pixels.
  GtkWidget* shown = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  // Takes the mapped top-level window; its origin plus half its allocated size gives the screen
  // point under the page's middle.
  for (GList* at = toplevels; at != nullptr; at = at->next) {
    if (gtk_widget_get_mapped(GTK_WIDGET(at->data)) &&
        gtk_window_get_window_type(GTK_WINDOW(at->data)) == GTK_WINDOW_TOPLEVEL) {
      shown = GTK_WIDGET(at->data);
    }
  }
  g_list_free(toplevels);
  ASSERT_NE(shown, nullptr) << "the window is not on screen";
  gint x = 0;
  gint y = 0;
  gdk_window_get_origin(gtk_widget_get_window(shown), &x, &y);
  const int middle_x = x + gtk_widget_get_allocated_width(shown) / 2;
  const int middle_y = y + gtk_widget_get_allocated_height(shown) / 2;
  // Moves the pointer there, waiting until it arrives (--sync), then clicks button 3, the right
  // button.
  ASSERT_TRUE(xdotool(
      {"mousemove", "--sync", std::to_string(middle_x), std::to_string(middle_y), "click", "3"}))
      << "xdotool failed";

  ASSERT_TRUE(wait_for([&] { return page_value(window(), "window.__right_clicks") == 1; }))
      << "the right-click never reached the page";
  // The web view asks for its menu right after the page had the event: give it that moment.
  const bool opened = wait_for(popup_menu_shown, std::chrono::seconds(1));
  // A menu that did open is closed with Escape before the test fails, so it does not stay on
  // screen.
  if (opened) xdotool({"key", "Escape"});
  EXPECT_FALSE(opened) << "the web view's own context menu opened";
}

TEST(WindowScreen, ThePrimaryMonitorIsTheWholeScreen) {
  if (!testing::display_available()) GTEST_SKIP() << "no display";
  // Compares the primary monitor's size with the root window's width and height.
  auto size = primary_monitor_size();
  ASSERT_TRUE(size) << size.error();
  // The test display has one monitor: the root window is its whole rectangle.
  GdkWindow* root = gdk_get_default_root_window();
  EXPECT_EQ(size->width, static_cast<std::uint32_t>(gdk_window_get_width(root)));
  EXPECT_EQ(size->height, static_cast<std::uint32_t>(gdk_window_get_height(root)));
}

TEST(WindowScreen, TheShownWindowWithItsIconAndMenu) {
  if (!testing::display_available()) GTEST_SKIP() << "no display";
  // Opens a window like the program's own, with the decoded embedded icon and the position
  // computed from the screen size. After the images are complete and one animation frame has
  // passed, a screenshot is saved and the inner width is checked to be 800.
  auto icon = decode_icon(embedded_icon_file());
  ASSERT_TRUE(icon) << icon.error();
  auto size = primary_monitor_size();
  ASSERT_TRUE(size) << size.error();
  Options options;
  options.page = test_page();
  options.icon = std::move(*icon);
  options.position = window_position(size->width, size->height);
  testing::TestWindow test = testing::open_test_window(std::move(options));
  ASSERT_TRUE(test.window);
  ASSERT_TRUE(wait_for([&] { return test.recorded->pages_ready >= 1; }));
  // Let the images decode and paint.
  ASSERT_TRUE(page_value(*test.window,
                         "new Promise(done => { const check = () => [...document.images]."
                         "every(i => i.complete) ? requestAnimationFrame(() => done(true)) : "
                         "setTimeout(check, 20); check(); })")
                  .get<bool>());
  const testing::PaintedPage heading{.shows = "h2", .without_notices = true};
  EXPECT_FALSE(testing::save_page_screenshot(*test.window, "window_shell", heading).empty());
  // Within the window: its inner size as asked for.
  EXPECT_EQ(page_value(*test.window, "window.innerWidth"), 800);
}

}  // namespace
}  // namespace tallisk::window
