// The project list ("/tab_edit"): the project files in the settings' project folder, newest
// first, each opened after a confirmation in the page; Open takes a file from anywhere.
#pragma once

#include "platform/ui/node.hpp"

#include <asio/awaitable.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tallisk {

struct ProjectFileItem {
  std::string display_name;  // the file name without its extension
  std::string path;          // the folder joined with the file name

  friend bool operator==(const ProjectFileItem&, const ProjectFileItem&) = default;
};

// The page. Looks up nothing; lists the folder once, after its first render.
ui::Element TabEdit();
// Back, Open and Config.
ui::Element EditToolbar();

// The entries of the folder itself (not below it) whose name is text with the extension "bvp"
// in any ASCII case, whatever their kind; newest first by modification time (through links),
// equal times in listing order, unreadable times last. A folder that cannot be listed gives none.
std::vector<ProjectFileItem> list_project_files(const std::string& folder);

// Asks the page to confirm; the page's answer opens the file through the dispatcher.
void on_project_file_click(const std::string& path);
// The confirmation's page snippet: the path, enclosed in double quotes, as a script string.
std::string open_project_snippet(std::string_view path);

// "do_open_project", and Open's choice: loads the file and shows the workspace.
void open_project(std::string path);

// Open: picks a project file anywhere and opens it without asking.
void on_open_other();
asio::awaitable<void> open_project_dialog_task();

}  // namespace tallisk
