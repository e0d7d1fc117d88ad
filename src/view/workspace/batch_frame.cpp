#include "view/workspace/batch_frame.hpp"

#include "platform/fs/files.hpp"

namespace tallisk::workspace {

std::string display_name(const ProjectEntries& row) {
  std::string name = fs::file_name(row.path);
  return name.empty() ? "Unknown File" : name;
}

void set_progress(const ProgressCell& progress, const std::string& id, ProgressInfo info) {
  progress.update([&](ProgressMap& map) { map.insert_or_assign(id, std::move(info)); });
}

void remove_progress(const ProgressCell& progress, const std::string& id) {
  progress.update([&](ProgressMap& map) { map.erase(id); });
}

}  // namespace tallisk::workspace
