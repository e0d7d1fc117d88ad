/*
 * Maps a request name to a file in the asset folder, and a file name to a Content-Type. find_asset
 * percent-decodes the name and rejects any name that is not a plain relative path. It then
 * canonicalizes the folder and the joined path, which resolves symlinks. A result outside the
 * folder is refused, while a filesystem error or a file that is not regular counts as missing.
 */
#include "platform/window/asset_lookup.hpp"

#include "platform/text/hex_digit.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>
#include <utility>

namespace tallisk::window {
namespace {

// Each component must be a plain name: no empty, "." or ".." ones, no backslashes.
bool plain_relative(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) {
    return false;
  }
  std::size_t start = 0;
  // Using <= lets a trailing slash yield an empty last part: for "fonts/" the second pass starts
  // at 6, finds an empty part and refuses.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool inside(const std::filesystem::path& folder, const std::filesystem::path& file) {
  auto [folder_end, file_at] =
      std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  // Every component of folder must begin file, and file must have at least one more, so the folder
  // itself is not inside.
  return folder_end == folder.end() && file_at != file.end();
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Two characters must follow the percent sign: "%4" has i + 2 == 2 == size and is rejected.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = text::hex_digit_value(text[i + 1]);
    const int low = text::hex_digit_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // Two hex digits give one byte: "%2F" is 2 * 16 + 15 = 47, a slash, which then counts as a
    // separator in the component check.
    const char decoded = static_cast<char>(high * 16 + low);
    if (decoded == '\0') return std::nullopt;
    out.push_back(decoded);
    i += 2;
  }
  return out;
}

AssetLookup find_asset(const std::filesystem::path& folder, std::string_view encoded_name) {
  const std::optional<std::string> name = percent_decode(encoded_name);
  if (!name || !plain_relative(*name)) return {AssetLookupKind::refused, {}};
  std::error_code error;
  const std::filesystem::path root = std::filesystem::canonical(folder, error);
  if (error) return {AssetLookupKind::missing, {}};
  const std::filesystem::path file = std::filesystem::canonical(root / *name, error);
  if (error) return {AssetLookupKind::missing, {}};
  // A symlink inside the folder may still point out of it.
  if (!inside(root, file)) return {AssetLookupKind::refused, {}};
  if (!std::filesystem::is_regular_file(file, error)) return {AssetLookupKind::missing, {}};
  return {AssetLookupKind::found, file};
}

std::string_view mime_type(std::string_view file_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> types{{
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"gif", "image/gif"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"ico", "image/vnd.microsoft.icon"},
      {"webp", "image/webp"},
      {"css", "text/css"},
      {"js", "text/javascript"},
      {"json", "application/json"},
      {"html", "text/html"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"txt", "text/plain"},
  }};
  const std::size_t dot = file_name.rfind('.');
  const std::size_t slash = file_name.rfind('/');
  // The dot must come after the last slash, so "dir.d/README" has no extension. Only the last
  // extension counts, so "archive.tar.gz" looks up gz.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string extension(file_name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [known, type] : types) {
      if (extension == known) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace tallisk::window
