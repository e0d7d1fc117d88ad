/*
 * Implements the row operations over the shared cell. Every change copies the whole list with
 * peek, edits the copy and writes it back with set. A write happens only when a row matched or was
 * removed, so listeners hear nothing from a change with no effect. The id, sid and all-rows
 * variants differ only in the predicate they pass to change_rows.
 */
#include "view/workspace/rows.hpp"

#include "platform/fs/files.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tallisk::workspace {
namespace {

bool change_rows(const EntriesCell& entries,
                 const std::function<bool(const ProjectEntries&)>& matches,
                 const RowChange& change) {
  Entries rows = entries.peek();
  bool found = false;
  // Every matching row is changed, not only the first. found becomes the return value that callers
  // use to decide whether to announce success.
  for (ProjectEntries& row : rows) {
    if (!matches(row)) continue;
    change(row);
    found = true;
  }
  if (found) entries.set(std::move(rows));
  return found;
}

}  // namespace

void replace_all_rows(const EntriesCell& entries, Entries rows) { entries.set(std::move(rows)); }

void append_rows(const EntriesCell& entries, Entries rows) {
  Entries all = entries.peek();
  all.insert(all.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  entries.set(std::move(all));
}

bool change_rows_with_id(const EntriesCell& entries, std::string_view id, const RowChange& change) {
  return change_rows(
      entries, [id](const ProjectEntries& row) { return row.id == id; }, change);
}

bool change_rows_with_sid(const EntriesCell& entries, std::string_view sid,
                          const RowChange& change) {
  return change_rows(
      entries, [sid](const ProjectEntries& row) { return row.sid == sid; }, change);
}

void change_every_row(const EntriesCell& entries, const RowChange& change) {
  change_rows(
      entries, [](const ProjectEntries&) { return true; }, change);
}

void remove_rows_with_sid(const EntriesCell& entries, std::string_view sid) {
  Entries kept = remove_entry_by_sid(entries.peek(), sid);
  // Comparing sizes tells whether any row was dropped. Equal sizes mean nothing is written.
  if (kept.size() != entries.peek().size()) entries.set(std::move(kept));
}

const ProjectEntries* first_row_with_sid(const Entries& rows, std::string_view sid) {
  const auto first = std::ranges::find(rows, sid, &ProjectEntries::sid);
  return first == rows.end() ? nullptr : &*first;
}

Entries remove_entry_by_sid(Entries entries, std::string_view sid) {
  std::erase_if(entries, [sid](const ProjectEntries& row) { return row.sid == sid; });
  return entries;
}

std::string shown_file_name(const ProjectEntries& row) {
  std::string name = fs::file_name(row.path);
  // When file_name gives an empty string, the table shows "Unknown File" instead.
  return name.empty() ? "Unknown File" : name;
}

}  // namespace tallisk::workspace
