// Adding a folder of student documents to the rows.
#pragma once

#include "view/workspace/workspace_cells.hpp"

#include <asio/awaitable.hpp>

namespace tallisk::workspace {

// Click handler of Add documents: asks for a folder and appends its new documents to the rows.
void on_add_documents();

// Picks the folder, then appends every new document under it to the rows in one write (also
// when there is none); a cancelled picker changes nothing. Other tasks run while the picker is
// open, so the rows are read only once it has been answered.
asio::awaitable<void> add_documents_task(workspace::EntriesCell entries);

}  // namespace tallisk::workspace
