// The cells the workspace page provides to everything rendered inside it, found by their types.
#pragma once

#include "bridge/submission_tasks.hpp"
#include "model/records.hpp"
#include "model/signals.hpp"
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

}  // namespace tallisk::workspace
