// The cells the workspace page provides to everything rendered inside it, found by their types.
#pragma once

#include "model/records.hpp"
#include "model/signals.hpp"
#include "platform/ui/context.hpp"
#include "platform/ui/signal.hpp"
#include "view/workspace/rows.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tallisk::workspace {

// A row's progress while a batch loop works on it, by the row's id.
using ProgressMap = std::map<std::string, ProgressInfo>;
using ProgressCell = ui::Signal<ProgressMap>;

// The file the open project is saved to and its exports are named after: the file it was opened
// from, else the one its first save created; empty until then. The page keeps it for the
// project's life, since the project file itself holds only the assessment's title.
struct ProjectFilePath {
  std::string path;
};
using ProjectFileCell = ui::Signal<ProjectFilePath>;

// The page itself, for work a row starts that must outlive the row: a row's dialog and the task
// its answer starts belong to the page, so deleting or re-keying the row does not end them,
// and leaving the page does.
struct WorkspacePage {
  ui::Owner owner;
  // A notice that stays until it is closed, opened by the page's tasks and not closed since.
  std::shared_ptr<bool> lasting_notice_open = std::make_shared<bool>(false);
};

}  // namespace tallisk::workspace
