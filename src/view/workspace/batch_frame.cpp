/*
 * Writes or removes one row's entry in the shared progress map, keyed by row id; insert_or_assign
 * replaces an entry already there.
 */
#include "view/workspace/batch_frame.hpp"

namespace tallisk::workspace {

void set_progress(const ProgressCell& progress, const std::string& id, ProgressInfo info) {
  progress.update([&](ProgressMap& map) { map.insert_or_assign(id, std::move(info)); });
}

void remove_progress(const ProgressCell& progress, const std::string& id) {
  progress.update([&](ProgressMap& map) { map.erase(id); });
}

}  // namespace tallisk::workspace
