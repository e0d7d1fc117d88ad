#include "view/workspace/batch_frame.hpp"

#include "platform/fs/files.hpp"
#include "store/app_state.hpp"

namespace tallisk::workspace {

void change_rows(const EntriesCell& entries, std::string_view id, const RowChange& change) {
  Entries rows = entries.peek();
  bool found = false;
  for (ProjectEntries& row : rows) {
    if (row.id == id) {
      change(row);
      found = true;
    }
  }
  if (found) entries.set(std::move(rows));
}

std::string read_api_key() {
  std::string api_key;
  APP_CONFIG.read([&](const AppConfig& settings) { api_key = settings.api_key; });
  return api_key;
}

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
