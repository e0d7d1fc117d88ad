/*
 * Turns a path or address into a URI and asks GIO to launch its default handler. desktop_uri keeps
 * text with a scheme as it is and turns anything else into a file URI; open_file_with_default_app
 * always builds a file URI.
 */
#include "platform/fs/desktop.hpp"

#include "platform/glib/handles.hpp"

#include <gio/gio.h>

#include <filesystem>
#include <system_error>

namespace tallisk::fs {
namespace {

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"; one letter is a drive, not a scheme.
bool has_scheme(const std::string& text) {
  const std::size_t colon = text.find(':');
  // colon < 2 rejects a leading colon and one-letter prefixes such as "C:".
  if (colon == std::string::npos || colon < 2) return false;
  if (!g_ascii_isalpha(text[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string file_uri(const std::string& path_text) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(path_text, error);
  // If the path cannot be made absolute, the text is used as given.
  if (error) path = path_text;
  const glib::GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  // When GLib builds no URI, the original text is handed on unchanged.
  return uri ? std::string(uri.get()) : path_text;
}

Result<Done, std::string> launch_default_for(const std::string& uri) {
  GError* raw_error = nullptr;
  const bool launched =
      g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw_error) != FALSE;
  // The wrapper owns any error GIO set, whichever branch returns.
  const glib::GErrorPtr error(raw_error);
  if (!launched) {
    return fail(std::string(error ? error->message : "no application opens it"));
  }
  return Done{};
}

}  // namespace

std::string desktop_uri(const std::string& uri_or_path) {
  return has_scheme(uri_or_path) ? uri_or_path : file_uri(uri_or_path);
}

Result<Done, std::string> open_with_default_app(const std::string& uri_or_path) {
  return launch_default_for(desktop_uri(uri_or_path));
}

Result<Done, std::string> open_file_with_default_app(const std::string& path) {
  return launch_default_for(file_uri(path));
}

}  // namespace tallisk::fs
