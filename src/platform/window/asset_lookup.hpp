// Finding a requested asset inside the asset folder: the scheme handler never serves a file
// outside it, whatever the request's path holds.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tallisk::window {

enum class AssetLookupKind {
  found,
  missing,  // inside the folder but no such regular file: 404
  refused,  // would leave the folder (dot segments, absolute, symlink out, bad escapes)
};

struct AssetLookup {
  AssetLookupKind kind;
  std::filesystem::path file;  // set when found: the canonical path
};

// Any thread. `encoded_name` is the request path below "/assets/", still percent-encoded.
AssetLookup find_asset(const std::filesystem::path& folder, std::string_view encoded_name);

// "%2e%2E" -> ".."; empty for a malformed escape or an encoded NUL.
std::optional<std::string> percent_decode(std::string_view text);

// The Content-Type of a file served to the page, by its extension; unknown ones are
// "application/octet-stream".
std::string_view mime_type(std::string_view file_name);

}  // namespace tallisk::window
