// The cells the workspace page provides to everything rendered inside it, found by their types.
#pragma once

#include "bridge/submission_tasks.hpp"
#include "model/records.hpp"
#include "model/signals.hpp"
#include "platform/ui/context.hpp"
#include "platform/ui/signal.hpp"

#include <map>
#include <string>
#include <vector>

namespace tallisk::workspace {

using Entries = std::vector<ProjectEntries>;
// The project's rows in table order: Signal<Entries>, the type the bridge's tasks take.
using bridge::EntriesCell;

// A row's progress while a batch loop works on it, by the row's id.
using ProgressMap = std::map<std::string, ProgressInfo>;
using ProgressCell = ui::Signal<ProgressMap>;

// The page itself, for work a row starts that must outlive the row: a row's dialog and the task
// its answer starts belong to the page, so deleting or re-keying the row does not end them,
// and leaving the page does.
struct WorkspacePage {
  ui::Owner owner;
};

}  // namespace tallisk::workspace
