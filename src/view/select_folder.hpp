// The folder chooser ("/tab_select_folder"): picks a folder and lists the plain files in it.
// Nothing in the program leads here; it is reachable by its path only.
#pragma once

#include "platform/ui/node.hpp"
#include "platform/ui/signal.hpp"

#include <asio/awaitable.hpp>

#include <string>
#include <vector>

namespace tallisk {

// The page of the route TabSelectFolder. Looks up nothing.
ui::Element TabSelectFolder();

// The picker starts in the working folder. Cancelled: "No folder selected" and no files.
asio::awaitable<void> select_folder_task(ui::Signal<std::string> selected_folder_text,
                                         ui::Signal<std::vector<std::string>> folder_files);

// The names of the plain files in the folder (no folders, no symbolic links, no names that are
// not valid UTF-8), in the order the file system lists them; entries that cannot be read are
// skipped, and a folder that cannot be listed gives none.
std::vector<std::string> plain_file_names(const std::string& folder);

}  // namespace tallisk
