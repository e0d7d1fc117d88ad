#include "view/workspace/add_documents.hpp"

#include "platform/fs/pickers.hpp"
#include "platform/log/log.hpp"
#include "platform/text/escape.hpp"
#include "platform/ui/ui.hpp"
#include "store/document_walk.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallisk::workspace {

void on_add_documents() {
  // A task of the toolbar, one per press; the page provides the rows.
  ui::spawn(add_documents_task(ui::use_context<workspace::EntriesCell>()));
}

asio::awaitable<void> add_documents_task(workspace::EntriesCell entries) {
  asio::awaitable<std::optional<std::string>> picking = fs::pick_folder();
  const std::optional<std::string> folder = co_await std::move(picking);
  if (!folder) co_return;
  log::out("Path picked {}", text::debug_quoted(*folder));

  // From here to the write there is no wait: no other task sees or changes the rows meanwhile.
  std::vector<std::string> known_paths;
  for (const ProjectEntries& row : entries.peek()) known_paths.push_back(row.path);
  store::DocumentWalk walk = store::walk_documents(*folder, known_paths);
  for (const store::WalkLine& line : walk.lines) {
    if (line.to_err) {
      log::err(line.text);
    } else {
      log::out(line.text);
    }
  }
  append_rows(entries, std::move(walk.rows));
}

}  // namespace tallisk::workspace
