// The project's rows as the workspace page holds them, and the one way they change: the
// operations below read the whole list, change a copy and write the list back, with no wait in
// between. UI thread only: tasks that change rows side by side never lose each other's changes.
#pragma once

#include "model/records.hpp"
#include "platform/ui/signal.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallisk::workspace {

using Entries = std::vector<ProjectEntries>;

// The rows in table order, found in the view context by this type alone. The program writes it
// only through the operations below; tests preset it with set().
class EntriesCell : public ui::Signal<Entries> {
 public:
  EntriesCell() = default;
  explicit EntriesCell(Entries initial) : ui::Signal<Entries>(std::move(initial)) {}
  explicit EntriesCell(ui::Signal<Entries> cell) : ui::Signal<Entries>(std::move(cell)) {}
};

using RowChange = std::function<void(ProjectEntries&)>;

// The page's first copy of an opened project's rows.
void replace_all_rows(const EntriesCell& entries, Entries rows);

// New rows after the last one (documents added).
void append_rows(const EntriesCell& entries, Entries rows);

// Change every row with that id (the batch loops) or sid (the row actions and tasks). A row
// removed meanwhile is not found: nothing is written, and the answer is false.
bool change_rows_with_id(const EntriesCell& entries, std::string_view id, const RowChange& change);
bool change_rows_with_sid(const EntriesCell& entries, std::string_view sid,
                          const RowChange& change);

// Change every row, whoever works on it (the upload loop's end step).
void change_every_row(const EntriesCell& entries, const RowChange& change);

// Removes every row with the sid (a deletion); nothing is written when there is none.
void remove_rows_with_sid(const EntriesCell& entries, std::string_view sid);

// The first row with the sid, or null.
const ProjectEntries* first_row_with_sid(const Entries& rows, std::string_view sid);

// The rows whose sid differs, in their order.
Entries remove_entry_by_sid(Entries entries, std::string_view sid);

// The row's file name as the table and the progress panel show it: the path's last component,
// or "Unknown File" when it has none that is text.
std::string shown_file_name(const ProjectEntries& row);

}  // namespace tallisk::workspace
