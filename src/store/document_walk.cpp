#include "store/document_walk.hpp"

#include "platform/text/escape.hpp"
#include "platform/text/utf8.hpp"
#include "store/ids.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace tallisk::store {
namespace {

namespace stdfs = std::filesystem;

// Rows may come from a project made on Windows, so either separator ends a folder.
std::string_view last_component(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string_view io_error_kind(int code) {
  switch (code) {
    case ENOENT: return "NotFound";
    case EACCES:
    case EPERM: return "PermissionDenied";
    case ENOTDIR: return "NotADirectory";
    case ELOOP: return "FilesystemLoop";
    case ENAMETOOLONG: return "InvalidFilename";
    default: return "Uncategorized";
  }
}

std::string io_error_debug_text(const std::error_code& error) {
  return fmt::format("Os {{ code: {}, kind: {}, message: {} }}", error.value(),
                     io_error_kind(error.value()), text::debug_quoted(error.message()));
}

ProjectEntries new_row(std::string path_text) {
  ProjectEntries row;
  row.id = new_prefixed_id("ATT_");
  row.sid = new_prefixed_id("SUB_");
  row.is_new = true;
  row.path = std::move(path_text);
  return row;
}

class Walker {
 public:
  explicit Walker(const std::vector<std::string>& known_paths)
      : known_paths_(known_paths.begin(), known_paths.end()) {
    for (const std::string& path : known_paths) known_names_.emplace(last_component(path));
  }

  // One entry that the walk met and did not enter.
  void consider(const stdfs::directory_entry& entry) {
    std::error_code error;
    if (!entry.is_regular_file(error)) return;
    std::string path_text = text::utf8_lossy(entry.path().native());
    const std::uintmax_t size = stdfs::file_size(entry.path(), error);
    if (error) {
      walk_.lines.push_back(
          {true, fmt::format("Could not read metadata for {}: {}", text::escape_controls(path_text),
                             io_error_debug_text(error))});
      return;
    }
    if (size > max_document_bytes) {
      walk_.lines.push_back({false, fmt::format("Skipped file (too large > 20MB): {}",
                                                text::escape_controls(path_text))});
      return;
    }
    const std::string raw_name = entry.path().filename().native();
    if (!has_accepted_extension(raw_name)) return;
    // A row keeps its path as text: a lossy one would name no file, and be added at every pick.
    if (!text::is_valid_utf8(entry.path().native())) {
      walk_.lines.push_back({true, fmt::format("Skipped file (path is not valid UTF-8): {}",
                                               text::escape_controls(path_text))});
      return;
    }
    // The name of a known path is cut at a backslash too, which a name here may hold.
    if (known_paths_.contains(path_text) || known_names_.contains(raw_name)) return;
    walk_.lines.push_back({false, fmt::format("File picked {}", text::escape_controls(raw_name))});
    walk_.rows.push_back(new_row(std::move(path_text)));
  }

  DocumentWalk take() { return std::move(walk_); }

 private:
  std::unordered_set<std::string_view> known_paths_;
  std::unordered_set<std::string_view> known_names_;
  DocumentWalk walk_;
};

}  // namespace

DocumentWalk walk_documents(const std::string& folder,
                            const std::vector<std::string>& known_paths) {
  Walker walker(known_paths);
  // Depth first: each folder's listing is a level of the stack, so a subfolder's contents come
  // before its later siblings.
  std::vector<stdfs::directory_iterator> levels;
  std::error_code error;
  stdfs::directory_iterator top(folder, error);
  if (!error) levels.push_back(std::move(top));
  while (!levels.empty()) {
    stdfs::directory_iterator& level = levels.back();
    if (level == stdfs::directory_iterator()) {
      levels.pop_back();
      continue;
    }
    const stdfs::directory_entry entry = *level;
    level.increment(error);
    if (error) level = stdfs::directory_iterator();  // the rest of this folder cannot be read
    std::error_code type_error;
    // The listing's own type: a link is a link, whatever it points at.
    if (entry.is_symlink(type_error) || type_error) continue;
    if (entry.is_directory(type_error)) {
      stdfs::directory_iterator inside(entry.path(), type_error);
      if (!type_error) levels.push_back(std::move(inside));
      continue;
    }
    walker.consider(entry);
  }
  return walker.take();
}

}  // namespace tallisk::store
