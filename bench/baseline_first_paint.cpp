// The smallest program of our kind, to measure ours against: GTK and WebKitGTK only, one window
// with a menu bar and a web view on the "tallisk" scheme, which serves one static page with the
// same head as ours (the same compiled-in library texts, page style and page script, in the same
// order) around a trivial login placeholder. It stops at the first paint like first_paint_ours.
#include "bench/first_paint_probe.hpp"

#include "generated/web_texts.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : "http://127.0.0.1:9";
}

std::string element(std::string_view tag, std::string_view text) {
  std::string html = "<" + std::string(tag) + ">";
  html += text;
  return html + "</" + std::string(tag) + ">\n";
}

std::string stylesheet_link(const char* host_setting, std::string_view path) {
  return "<link rel=\"stylesheet\" href=\"" + setting(host_setting) + std::string(path) + "\">\n";
}

std::string page() {
  using namespace tallisk::web;
  std::string html =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Vorlane Tallisk</title>\n</head>\n"
      "<body>\n<div id=\"main\">\n";
  html += element("style", paper_dashboard_css);
  html += stylesheet_link("TALLISK_FONT_HOST", "/css?family=Montserrat:400,700,200");
  html += element("style", bootstrap_css);
  html += stylesheet_link("TALLISK_ICON_HOST", "/ajax/libs/font-awesome/6.4.0/css/all.min.css");
  html += element("style", sweetalert2_css);
  html += element("script", jquery_js);
  html += element("script", sweetalert2_js);
  html += element("style", page_style);
  html += element("script", bootstrap_bundle_js);
  html += element("script", bootstrap_notify_js);
  html += "<div class=\"container text-center pt-5\" data-page=\"LoginForm\"><h2>LoginForm</h2>"
          "<p class=\"muted\">Log in here.</p></div>\n";
  html += element("script", page_script);
  html += "</div>\n</body>\n</html>\n";
  return html;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* served = static_cast<const std::string*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const bool root = path == nullptr || *path == '\0' || std::string_view(path) == "/";
  const std::string_view body = root ? std::string_view(*served) : std::string_view("Not found");
  GInputStream* stream =
      g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, root ? 200 : 404, nullptr);
  webkit_uri_scheme_response_set_content_type(response, root ? "text/html" : "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

struct Probe {
  WebKitWebView* view = nullptr;
  GtkWidget* window = nullptr;
  std::string body;
  // Milliseconds from main to the end of gtk_init and of showing the window.
  double prepared_ms = 0;
  double opened_ms = 0;
  bool asking = false;
  bool painted = false;
  // Taken at the paint.
  double from_start = 0;
  double from_main = 0;
  double page_ms = 0;
};

gboolean report(gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  const auto usage = tallisk::bench::process_tree_usage();
  const std::string lines =
      tallisk::bench::report_lines(probe->from_start, probe->from_main, usage, probe->page_ms);
  std::printf("\n%s\n", lines.c_str());
  std::printf("first_paint_phases %.1f %.1f\n", probe->prepared_ms, probe->opened_ms);
  std::fflush(stdout);
  gtk_widget_destroy(probe->window);
  return G_SOURCE_REMOVE;
}

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  probe->asking = false;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  if (value == nullptr) return;
  const bool shown = jsc_value_is_number(value) != FALSE;
  const double page_ms = shown ? jsc_value_to_double(value) : 0;
  g_object_unref(value);
  if (!shown || probe->painted) return;
  probe->painted = true;
  probe->from_start = tallisk::bench::seconds_since_process_start();
  probe->from_main = tallisk::bench::seconds_since_main();
  probe->page_ms = page_ms;
  if (const int settle = tallisk::bench::settle_ms(); settle > 0) {
    g_timeout_add(static_cast<guint>(settle), report, probe);
  } else {
    report(probe);
  }
}

gboolean on_tick(gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  if (probe->painted) return G_SOURCE_REMOVE;
  if (!probe->asking) {
    probe->asking = true;
    webkit_web_view_call_async_javascript_function(probe->view, probe->body.data(),
                                                   static_cast<gssize>(probe->body.size()), nullptr,
                                                   nullptr, nullptr, nullptr, on_answer, probe);
  }
  return G_SOURCE_CONTINUE;
}

GtkWidget* menu_bar(GtkWidget* window) {
  GtkWidget* bar = gtk_menu_bar_new();
  GtkWidget* application = gtk_menu_item_new_with_label("Application");
  GtkWidget* menu = gtk_menu_new();
  GtkWidget* quit = gtk_menu_item_new_with_label("Quit");
  g_signal_connect_swapped(quit, "activate", G_CALLBACK(gtk_widget_destroy), window);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), quit);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(application), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), application);
  return bar;
}

}  // namespace

int main() {
  tallisk::bench::seconds_since_main();
  gtk_init(nullptr, nullptr);
  const double prepared_ms = tallisk::bench::seconds_since_main() * 1000;

  // A fresh profile under the data folder, as ours keeps it.
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const std::string profile =
      std::string(data_home != nullptr ? data_home : "/tmp") + "/tallisk-baseline/webview";
  const std::string data_dir = profile + "/data";
  const std::string cache_dir = profile + "/cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  auto* served = new std::string(page());
  webkit_web_context_register_uri_scheme(context, "tallisk", on_scheme_request, served,
                                         [](gpointer text) { delete static_cast<std::string*>(text); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "tallisk");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tallisk");

  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Vorlane Tallisk");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 650);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), menu_bar(window), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), column);
  webkit_web_view_load_uri(view, "tallisk://app/");
  gtk_widget_show_all(window);

  Probe probe{.view = view,
              .window = window,
              .body = "return (" + tallisk::bench::probe_expression(tallisk::bench::LOGIN_SELECTOR) + "\n);",
              .prepared_ms = prepared_ms,
              .opened_ms = tallisk::bench::seconds_since_main() * 1000};
  const guint ticks = g_timeout_add(tallisk::bench::PROBE_INTERVAL_MS, on_tick, &probe);
  gtk_main();
  g_object_unref(context);
  if (!probe.painted) {
    g_source_remove(ticks);
    std::fprintf(stderr, "baseline_first_paint: the window closed before the page was painted\n");
    return 1;
  }
  return 0;
}
