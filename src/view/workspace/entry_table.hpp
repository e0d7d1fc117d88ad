// The submissions table: one row per entry, each row a component of its own, so a change to
// one entry renders that row alone.
#pragma once

#include "platform/ui/ui.hpp"
#include "view/workspace/workspace_cells.hpp"

#include <cstddef>

namespace tallisk::workspace {

// The table head and a row per entry, in list order; a component that reads `entries` itself.
ui::Element entry_table(EntriesCell entries);

// One row: state images, the five actions, the name (an input while the teacher may correct
// it) and the document's file name. `index` is the row's 0-based position; `has_feedback` tells
// whether its `data` holds feedback (a marked row without it is not shown as done).
ui::Element render_entry_row(std::size_t index, EntriesCell entries, const ProjectEntries& row,
                             bool has_feedback);

}  // namespace tallisk::workspace
