#include "view/workspace/rows.hpp"

#include "platform/fs/files.hpp"

namespace tallisk::workspace {
namespace {

bool change_rows(const EntriesCell& entries,
                 const std::function<bool(const ProjectEntries&)>& matches,
                 const RowChange& change) {
  Entries rows = entries.peek();
  bool found = false;
  for (ProjectEntries& row : rows) {
    if (!matches(row)) continue;
    change(row);
    found = true;
  }
  if (found) entries.set(std::move(rows));
  return found;
}

}  // namespace

bool change_rows_with_id(const EntriesCell& entries, std::string_view id, const RowChange& change) {
  return change_rows(
      entries, [id](const ProjectEntries& row) { return row.id == id; }, change);
}

bool change_rows_with_sid(const EntriesCell& entries, std::string_view sid,
                          const RowChange& change) {
  return change_rows(
      entries, [sid](const ProjectEntries& row) { return row.sid == sid; }, change);
}

std::string shown_file_name(const ProjectEntries& row) {
  std::string name = fs::file_name(row.path);
  return name.empty() ? "Unknown File" : name;
}

}  // namespace tallisk::workspace
