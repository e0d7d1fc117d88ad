// The GTK 3 and WebKitGTK 4.1 backend of the window. Everything here runs on the UI thread:
// GTK's signals are emitted there, and the scheme handler is called there by WebKit.
#include "platform/window/window.hpp"

#include "generated/window_host_script.hpp"
#include "platform/async/await_completion.hpp"
#include "platform/crypto/random.hpp"
#include "platform/fs/desktop.hpp"
#include "platform/fs/files.hpp"
#include "platform/log/log.hpp"
#include "platform/text/escape.hpp"
#include "platform/window/asset_lookup.hpp"
#include "platform/window/crash_loop_guard.hpp"
#include "platform/window/detail/g_handles.hpp"
#include "platform/window/detail/toolkit.hpp"
#include "platform/window/page_origin.hpp"
#include "platform/window/script_runs.hpp"
#include "platform/window/software_gl.hpp"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

namespace tallisk::window {
namespace {

using detail::GBytesPtr;
using detail::GCharPtr;
using detail::GErrorPtr;
using detail::GObjectPtr;

// Asset addresses start with this; "/assets/logo.png" reaches serve_asset as "logo.png".
constexpr std::string_view ASSET_PREFIX = "/assets/";

// What the scheme handler serves; owned by the web context, which may outlive the window by a
// little while WebKit finishes with it.
struct Served {
  GBytesPtr page;  // shared with every response, never copied
  std::filesystem::path asset_folder;
  // Consulted for any other path; when it is empty, such paths get a 404.
  std::function<std::optional<PageFile>(std::string_view)> page_files;
};

// Moves the text onto the heap and points the GBytes at it without copying; the free function
// deletes the string when the last reference goes.
GBytesPtr bytes_of(std::string text) {
  auto* moved = new std::string(std::move(text));
  return GBytesPtr(g_bytes_new_with_free_func(
      moved->data(), moved->size(), [](gpointer held) { delete static_cast<std::string*>(held); },
      moved));
}

void respond(WebKitURISchemeRequest* request, int status, std::string_view mime_type,
             GBytes* body) {
  // The size is passed along so the response carries its length; the stream reads straight from
  // the shared bytes.
  const auto size = static_cast<gint64>(g_bytes_get_size(body));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  const std::string type(mime_type);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // Also as a header, so that page script (fetch) sees the type as it would from a server.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  // Tells the page not to guess a different type from the content.
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void respond(WebKitURISchemeRequest* request, int status, std::string_view mime_type,
             std::string body) {
  // Wraps the body in GBytes; the local reference is released when the inner respond returns.
  respond(request, status, mime_type, bytes_of(std::move(body)).get());
}

void refuse(WebKitURISchemeRequest* request, std::string_view why) {
  // The reason goes through "%.*s", so it needs no terminator and is never read as a format
  // string.
  GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "%.*s",
                              static_cast<int>(why.size()), why.data()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void not_found(WebKitURISchemeRequest* request) {
  respond(request, 404, "text/plain", "Not found");
}

// find_asset decides whether the name stays inside the asset folder; a file that was found but
// cannot be read is answered like a missing one.
void serve_asset(WebKitURISchemeRequest* request, const Served& served, std::string_view name) {
  const AssetLookup lookup = find_asset(served.asset_folder, name);
  switch (lookup.kind) {
    case AssetLookupKind::refused: refuse(request, "outside the asset folder"); return;
    case AssetLookupKind::missing: not_found(request); return;
    case AssetLookupKind::found: break;
  }
  auto bytes = fs::read_file(lookup.file.string());
  if (!bytes) {
    not_found(request);
    return;
  }
  respond(request, 200, mime_type(lookup.file.filename().string()),
          std::string(bytes->begin(), bytes->end()));
}

// Handles every request on our scheme. A foreign origin is refused before the path is looked at.
// Then the page, the assets, page_files and finally a 404 are tried in that order.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const Served& served = *static_cast<const Served*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr || !is_own_origin(uri)) {
    refuse(request, "not our origin");
    return;
  }
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string_view path = raw_path != nullptr ? raw_path : "";
  if (path == "/" || path.empty()) {
    respond(request, 200, "text/html", served.page.get());
  } else if (path.starts_with(ASSET_PREFIX)) {
    serve_asset(request, served, path.substr(ASSET_PREFIX.size()));
  } else if (std::optional<PageFile> file =
                 served.page_files ? served.page_files(path) : std::nullopt) {
    respond(request, 200, file->mime_type, std::move(file->body));
  } else {
    not_found(request);
  }
}

// Writes 16 random bytes as 32 lower-case hex digits.
std::string random_token() {
  std::array<std::uint8_t, 16> bytes{};
  crypto::random_bytes(bytes);
  std::string token;
  for (std::uint8_t byte : bytes) token += fmt::format("{:02x}", byte);
  return token;
}

// Only the first placeholder is replaced; without one the script comes back unchanged.
std::string host_script(std::string_view token) {
  std::string script(embedded::host_script_js);
  constexpr std::string_view placeholder = "__TALLISK_TOKEN__";
  if (const std::size_t at = script.find(placeholder); at != std::string::npos) {
    script.replace(at, placeholder.size(), token);
  }
  return script;
}

// Only the console setting comes from the caller; the others are fixed for every window.
void configure(WebKitSettings* settings, bool page_console) {
  // A local app needs none of these; each is one less way in.
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // A window.open run by the program (a feedback page) carries no user gesture; it must reach
  // the policy below, which hands it to the browser, instead of the pop-up blocker.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, page_console);
  // Mesa's software GL has taken the page's process down in WebKit's GPU painting; painting
  // without GL is no slower there.
  if (gl_is_software_only()) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

// Reasons outside the switch fall through to the generic text.
std::string_view why_it_ended(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "it crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "it exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "the program ended it";
  }
  return "for a reason WebKit does not name";
}

constexpr const char* PAGE_GIVEN_UP =
    "The page stopped working three times within a minute, so it is no longer loaded.\n"
    "Quit, in the Application menu, closes the program; what was not saved is then lost.";

}  // namespace

// Holds everything a Window owns: the WebKit objects, the run table, the scripts waiting for a
// document and the crash guard. Every signal handler receives this Impl as its data.
struct Window::Impl {
  Options options;
  // Every message from the page must begin with it; the host script receives it when the window is
  // built.
  std::string token;
  GObjectPtr<WebKitWebContext> context;
  GObjectPtr<WebKitUserContentManager> content;
  GtkWidget* window = nullptr;  // owned by GTK as a toplevel; null once destroyed
  WebKitWebView* view = nullptr;
  ScriptRuns runs;
  GdkRGBA background{};
  // True only while run() is inside gtk_main, so on_destroy quits the loop only then.
  bool in_main_loop = false;
  // Scripts wait until our document has loaded: run earlier, they would meet no document.
  bool document_loaded = false;
  // Kept in the order given and run in that order once our document finishes loading.
  std::vector<std::string> waiting_scripts;
  CrashLoopGuard crash_loop;
  GtkWidget* given_up = nullptr;  // the message shown in place of the page

  void load_home() {
    const std::string home = std::string(PAGE_ORIGIN) + "/";
    webkit_web_view_load_uri(view, home.c_str());
  }

  // Runs as if from the home page's address; no callback is passed, so results and errors are not
  // seen here.
  void run_now(const std::string& js) {
    const std::string source = std::string(PAGE_ORIGIN) + "/";
    webkit_web_view_evaluate_javascript(view, js.data(), static_cast<gssize>(js.size()), nullptr,
                                        source.c_str(), nullptr, nullptr, nullptr);
  }

  // Checks the scheme itself again. The owner's open_external, when set, replaces the system's
  // default app, and a failure of the default app is only logged.
  void hand_out(const char* uri) {
    if (uri == nullptr || !opens_in_browser(uri)) return;
    if (options.open_external) {
      options.open_external(uri);
      return;
    }
    if (auto opened = fs::open_with_default_app(uri); !opened) {
      log::err("Cannot open {} in the browser: {}", text::escape_controls(uri),
               text::escape_controls(opened.error()));
    }
  }

  // A navigation or new window the view will not show; links and new windows to outside
  // addresses go to the browser.
  void refused(const char* uri, bool hand_to_browser) {
    // Own-origin addresses are never handed out, and on_refused hears of every refusal, with ""
    // for a null address.
    if (hand_to_browser && uri != nullptr && !is_own_origin(uri)) hand_out(uri);
    if (options.on_refused) options.on_refused(uri != nullptr ? uri : "");
  }

  // The message's text without its token, or empty when it is not from our page's script.
  std::optional<std::string> accepted_text(WebKitJavascriptResult* result) const {
    // Makes four checks in turn: there is a view, it shows an own-origin address, the value is a
    // string, and it starts with the token. With token "ab", the message "ab{...}" yields "{...}".
    if (view == nullptr) return std::nullopt;
    const char* shown = webkit_web_view_get_uri(view);
    if (shown == nullptr || !is_own_origin(shown)) return std::nullopt;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (value == nullptr || jsc_value_is_string(value) == FALSE) return std::nullopt;
    GCharPtr text(jsc_value_to_string(value));
    std::string_view message = text ? std::string_view(text.get()) : std::string_view();
    if (!message.starts_with(token)) return std::nullopt;
    return std::string(message.substr(token.size()));
  }

  static void on_ui_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                            gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Messages pass on only when they are accepted and a handler is set; all others are dropped.
    if (auto text = self->accepted_text(result); text && self->options.on_ui_message) {
      self->options.on_ui_message(*text);
    }
  }

  static void on_run_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                             gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // The result of deliver is not used, so dropped run messages make no sound.
    if (auto text = self->accepted_text(result)) self->runs.deliver(*text);
  }

  // Returning TRUE means the decision was made here; FALSE leaves it to WebKit.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        // Only a navigation inside this view to our origin is allowed. A new window, even one to
        // our origin, is refused, and refused never hands own addresses out.
        if (!new_window && uri != nullptr && is_own_origin(uri)) {
          webkit_policy_decision_use(decision);
          return TRUE;
        }
        webkit_policy_decision_ignore(decision);
        // Links the user followed and new windows go to the browser; script redirects, form
        // posts and frames are only refused.
        const bool by_link = webkit_navigation_action_get_navigation_type(action) ==
                             WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
        self->refused(uri, new_window || by_link);
        return TRUE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        // Nothing is ever downloaded.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_mime_type_supported(response) == FALSE) {
          webkit_policy_decision_ignore(decision);
          return TRUE;
        }
        // Responses the view can display keep WebKit's default handling.
        return FALSE;
      }
      default: return FALSE;
    }
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) {
      // A new document: the functions of every run are gone with the old one.
      self->runs.end_all();
      // Scripts given from now until FINISHED wait in waiting_scripts.
      self->document_loaded = false;
    } else if (event == WEBKIT_LOAD_FINISHED) {
      const char* uri = webkit_web_view_get_uri(view);
      // When any other address finishes loading, the queue keeps waiting and document_loaded stays
      // false.
      if (uri == nullptr || !is_own_origin(uri)) return;
      self->document_loaded = true;
      // The queue is emptied before its scripts run in their order, and on_page_ready is called
      // only after all of them.
      for (const std::string& js : std::exchange(self->waiting_scripts, {})) self->run_now(js);
      if (self->options.on_page_ready) self->options.on_page_ready();
    }
  }

  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer) {
    // A refused navigation reports itself as an interrupted load; that is no failure.
    if (!g_error_matches(error, WEBKIT_POLICY_ERROR,
                         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
      log::err("The page {} failed to load: {}", text::escape_controls(uri != nullptr ? uri : ""),
               text::escape_controls(error->message));
    }
    // FALSE lets WebKit's own handling of the failure go on.
    return FALSE;
  }

  // The page and everything in it is gone; the program's state is not, so a reloaded page
  // shows the same work.
  static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                    gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Runs are ended even while the window is being torn down.
    self->runs.end_all();
    if (self->view == nullptr) return;  // the window is going
    self->document_loaded = false;
    // Scripts queued for the lost page are dropped, not run in the reloaded one.
    self->waiting_scripts.clear();
    if (self->options.on_page_lost) self->options.on_page_lost();
    // The guard is asked with the current time on every end of the process, including ends asked
    // for through end_page_process.
    if (self->crash_loop.reload_after_end(std::chrono::steady_clock::now())) {
      log::err("The page's process ended: {}; the page is loaded again", why_it_ended(reason));
      self->load_home();
      return;
    }
    log::err(
        "The page's process ended: {}, the third time within a minute; the page is not "
        "loaded again",
        why_it_ended(reason));
    // The label packed below the view takes its place in the column.
    gtk_widget_hide(GTK_WIDGET(self->view));
    gtk_widget_show(self->given_up);
  }

  // window.open asks for a view of its own; none is ever made.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    static_cast<Impl*>(data)->refused(uri, true);
    // Returning null means no new view is made.
    return nullptr;
  }

  // The program has no context menu; the web view's own (Back, Reload, ...) stays closed.
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) {
    return TRUE;
  }

  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                        gpointer) {
    // Every permission the page asks for is denied.
    webkit_permission_request_deny(request);
    return TRUE;
  }

  // Under whatever WebKit draws next.
  static gboolean on_draw_background(GtkWidget*, cairo_t* cairo, gpointer data) {
    gdk_cairo_set_source_rgba(cairo, static_cast<const GdkRGBA*>(data));
    cairo_paint(cairo);
    return FALSE;
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Cleared so that Window's methods find no widgets once GTK has destroyed them; the view and
    // the label go with the window.
    self->window = nullptr;
    self->view = nullptr;
    self->given_up = nullptr;
    self->runs.end_all();
    if (self->in_main_loop) gtk_main_quit();
  }

  // The close button and Quit ask the owner the same question.
  bool close_requested() const { return !options.on_close_request || options.on_close_request(); }

  // FALSE lets GTK destroy the window, which leads to on_destroy.
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    // TRUE keeps the window.
    return static_cast<Impl*>(data)->close_requested() ? FALSE : TRUE;
  }

  static void on_quit(GtkMenuItem*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Destroying directly skips delete-event, so the close question is asked here first.
    if (self->window != nullptr && self->close_requested()) gtk_widget_destroy(self->window);
  }

  GtkWidget* build_menu_bar() {
    GtkWidget* bar = gtk_menu_bar_new();
    GtkWidget* application = gtk_menu_item_new_with_label("Application");
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* quit = gtk_menu_item_new_with_label("Quit");
    g_signal_connect(quit, "activate", G_CALLBACK(on_quit), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), quit);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(application), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), application);
    return bar;
  }

  // Builds in dependency order: website data, then context and scheme, message handlers and host
  // script, settings, view, window, and finally loads the home page.
  Result<Done, std::string> build() {
    // The web view keeps its data and cache under data_folder/webview.
    const std::filesystem::path profile = options.data_folder / "webview";
    const std::string data_dir = (profile / "data").string();
    const std::string cache_dir = (profile / "cache").string();
    GObjectPtr<WebKitWebsiteDataManager> manager(
        webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                        "base-cache-directory", cache_dir.c_str(), nullptr));
    context.reset(webkit_web_context_new_with_website_data_manager(manager.get()));

    // Freed by the destroy function registered with the scheme, not by Impl, so it lasts as long
    // as the context uses it.
    auto* served =
        new Served{bytes_of(std::move(options.page)), options.asset_folder, options.page_files};
    webkit_web_context_register_uri_scheme(
        context.get(), std::string(PAGE_SCHEME).c_str(), on_scheme_request, served,
        [](gpointer data) { delete static_cast<Served*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
    // Marked secure so the page counts as a secure context, and CORS-enabled so that requests from
    // page script to this scheme follow CORS.
    webkit_security_manager_register_uri_scheme_as_secure(security,
                                                          std::string(PAGE_SCHEME).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                                std::string(PAGE_SCHEME).c_str());

    content.reset(webkit_user_content_manager_new());
    // Connected before registering, so that no early message is missed.
    g_signal_connect(content.get(), "script-message-received::tallisk_ui",
                     G_CALLBACK(on_ui_message), this);
    g_signal_connect(content.get(), "script-message-received::tallisk_run",
                     G_CALLBACK(on_run_message), this);
    // The names registered here are the signal details connected just above.
    if (webkit_user_content_manager_register_script_message_handler(content.get(), "tallisk_ui") ==
            FALSE ||
        webkit_user_content_manager_register_script_message_handler(content.get(), "tallisk_run") ==
            FALSE) {
      return fail(std::string("cannot register the page's message handlers"));
    }
    const std::string script = host_script(token);
    const std::string own_pages = std::string(PAGE_ORIGIN) + "/*";
    // The allow list ends with a null entry.
    const std::array<const gchar*, 2> allow{own_pages.c_str(), nullptr};
    detail::UserScriptPtr user_script(
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr));
    webkit_user_content_manager_add_script(content.get(), user_script.get());

    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    configure(settings.get(), options.page_console);

    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                        "user-content-manager", content.get(), "settings",
                                        settings.get(), nullptr));
    if (!options.background.empty()) {
      // A colour that does not parse fails the whole build.
      if (gdk_rgba_parse(&background, options.background.c_str()) == FALSE) {
        return fail("the background " + options.background + " is no colour");
      }
      webkit_web_view_set_background_color(view, &background);
      // Until its first frame WebKit draws nothing, and the window's own grey would show.
      g_signal_connect(view, "draw", G_CALLBACK(on_draw_background), &background);
    }
    // These handlers receive this Impl as data; ~Impl destroys the window before any member goes.
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_terminated), this);
    g_signal_connect(view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), this);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), this);

    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
    if (options.icon) {
      const Icon& icon = *options.icon;
      // g_bytes_new copies the pixels, so the pixbuf does not depend on options.icon. Rows are
      // width * 4 bytes with alpha and 8 bits per channel, and check_icon has already matched the
      // byte count.
      GBytesPtr pixels(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
      GObjectPtr<GdkPixbuf> picture(gdk_pixbuf_new_from_bytes(
          pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
      gtk_window_set_icon(GTK_WINDOW(window), picture.get());
    }
    if (options.position) {
      // GDK places windows in logical pixels; the position is given in physical ones.
      GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
      // A scale of 0, or no primary monitor, counts as 1; x = 560 on a scale-2 monitor becomes
      // 280.
      const int scale = monitor != nullptr ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
      gtk_window_move(GTK_WINDOW(window), options.position->x / scale, options.position->y / scale);
    }
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);

    // no_show_all keeps it out of show_all, so it appears only when the page has been given up.
    given_up = gtk_label_new(PAGE_GIVEN_UP);
    gtk_label_set_line_wrap(GTK_LABEL(given_up), TRUE);
    gtk_label_set_justify(GTK_LABEL(given_up), GTK_JUSTIFY_CENTER);
    gtk_widget_set_no_show_all(given_up, TRUE);

    // The menu bar sits on top; the view and the hidden label below it share the space left.
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), build_menu_bar(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(column), given_up, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), column);

    // Loading starts before the window is shown or realised.
    load_home();
    if (options.show) {
      gtk_widget_show_all(window);
    } else {
      // Unmapped but realised, so the page still loads and runs.
      gtk_widget_show_all(column);
      gtk_widget_realize(window);
    }
    return Done{};
  }

  ~Impl() {
    // Destroying the window runs on_destroy on this Impl, which ends every run while the members
    // still exist.
    if (window != nullptr) gtk_widget_destroy(window);
    // Disconnected so that a message the content manager still emits cannot reach a destroyed
    // Impl.
    if (content) g_signal_handlers_disconnect_by_data(content.get(), this);
  }
};

namespace {

// The byte count must match exactly: 256 x 256 needs 262144 bytes.
Result<Done, std::string> check_icon(const Icon& icon) {
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() !=
          static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
    return fail(fmt::format("the icon's {} bytes do not make a {}x{} RGBA picture",
                            icon.rgba.size(), icon.width, icon.height));
  }
  return Done{};
}

using JsonResult = Result<nlohmann::json, std::string>;

void finish_call(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the Completion that evaluate_json put on the heap; each path below completes it
  // once, and it is freed on return.
  std::unique_ptr<async::Completion<JsonResult>> done(
      static_cast<async::Completion<JsonResult>*>(data));
  GError* raw_error = nullptr;
  JSCValue* raw_value = webkit_web_view_call_async_javascript_function_finish(
      WEBKIT_WEB_VIEW(source), result, &raw_error);
  GErrorPtr error(raw_error);
  GObjectPtr<JSCValue> value(raw_value);
  if (!value) {
    std::move (*done)(fail(std::string(error ? error->message : "the script failed")));
    return;
  }
  // Undefined has no JSON form, so it becomes null rather than an error.
  if (jsc_value_is_undefined(value.get()) != FALSE) {
    std::move (*done)(JsonResult(nlohmann::json()));
    return;
  }
  GCharPtr text(jsc_value_to_json(value.get(), 0));
  // A null text from jsc_value_to_json also gives null; only text that does not parse is an error.
  nlohmann::json parsed =
      text ? nlohmann::json::parse(text.get(), nullptr, false) : nlohmann::json();
  if (parsed.is_discarded()) {
    std::move (*done)(fail(std::string("the value has no JSON form")));
    return;
  }
  std::move (*done)(JsonResult(std::move(parsed)));
}

// A coroutine that fails at once, for calls that never reach the page.
asio::awaitable<JsonResult> failed_call(std::string why) { co_return fail(std::move(why)); }

}  // namespace

// The cheap checks come before anything is built: the toolkit start, then the icon's byte count,
// then the token and the build. When the build fails, Impl is dropped, and its destructor destroys
// any window made so far.
Result<std::unique_ptr<Window>, std::string> Window::create(Options options) {
  if (auto started = detail::start_toolkit(); !started) return fail(started.error());
  if (options.icon) {
    if (auto checked = check_icon(*options.icon); !checked) return fail(checked.error());
  }
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  impl->token = random_token();
  if (auto built = impl->build(); !built) return fail(built.error());
  return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Window::~Window() = default;

void Window::run() {
  // After close or destroy there is no loop to run; otherwise this blocks until on_destroy quits
  // the loop.
  if (impl_->window == nullptr) return;
  impl_->in_main_loop = true;
  gtk_main();
  impl_->in_main_loop = false;
}

void Window::close() {
  // Asks no close question; the destroy signal still clears the pointers and ends the runs.
  if (impl_->window != nullptr) gtk_widget_destroy(impl_->window);
}

bool Window::is_open() const { return impl_->window != nullptr; }

bool Window::page_loaded() const { return impl_->view != nullptr && impl_->document_loaded; }

// The script goes in unwrapped, with no channel, and is queued like any other until the document
// loads.
void Window::run_script(std::string script) { evaluate(std::move(script)); }

ScriptRun Window::eval(std::string script) {
  // With no page to run in, the handle returned has already ended.
  if (impl_->view == nullptr || impl_->crash_loop.stopped()) return ScriptRun();
  // The id is in the table before the script is sent, so the run's first message can be delivered.
  ScriptRuns::Opened opened = impl_->runs.open();
  evaluate(ScriptRuns::wrap(opened.id, script));
  return std::move(opened.run);
}

void Window::evaluate(std::string js) {
  // No page will come to run it.
  if (impl_->view == nullptr || impl_->crash_loop.stopped()) return;
  if (!impl_->document_loaded) {
    impl_->waiting_scripts.push_back(std::move(js));
    return;
  }
  impl_->run_now(js);
}

asio::awaitable<JsonResult> Window::evaluate_json(std::string expression) {
  // Not itself a coroutine: this returns an awaitable that fails at once.
  if (impl_->view == nullptr) return failed_call("the window is closed");
  // The view may go while the call is under way; the reference keeps the call's target alive.
  std::shared_ptr<WebKitWebView> view(
      GObjectPtr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref(impl_->view))));
  // "1 + 1" becomes "return (1 + 1\n);", run as a function body whose returned value is the
  // result.
  std::string body = "return (" + expression + "\n);";
  auto start = [view = std::move(view),
                body = std::move(body)](async::Completion<JsonResult> done) {
    // Freed by finish_call; the empty CancelHook means the call cannot be cancelled from here.
    auto* slot = new async::Completion<JsonResult>(std::move(done));
    webkit_web_view_call_async_javascript_function(view.get(), body.data(),
                                                   static_cast<gssize>(body.size()), nullptr,
                                                   nullptr, nullptr, nullptr, finish_call, slot);
    return async::CancelHook{};
  };
  return async::await_completion<JsonResult>(std::move(start));
}

void Window::reload() {
  // A reload commits a new document, which ends every run.
  if (impl_->view != nullptr) webkit_web_view_reload(impl_->view);
}

std::string Window::address() const {
  if (impl_->view == nullptr) return {};
  const char* uri = webkit_web_view_get_uri(impl_->view);
  return uri != nullptr ? uri : "";
}

void Window::end_page_process() {
  // The ended process then goes through on_process_terminated like a crash and counts toward the
  // guard.
  if (impl_->view != nullptr) webkit_web_view_terminate_web_process(impl_->view);
}

std::string Window::message_in_place_of_page() const {
  // Empty while the page itself is still shown.
  if (impl_->given_up == nullptr || gtk_widget_get_visible(impl_->given_up) == FALSE) return {};
  return gtk_label_get_text(GTK_LABEL(impl_->given_up));
}

}  // namespace tallisk::window
