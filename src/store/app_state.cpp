/*
 * Defines the three process-wide stores, and helpers that copy one setting out of APP_CONFIG
 * inside its read callback, so that callers get their own string and hold nothing from the shared
 * settings.
 */
#include "store/app_state.hpp"

namespace tallisk::store {

SharedCell<AppConfig> APP_CONFIG;
SharedCell<ProjectFile> APP_PROJECT;
AppData APP_DATA;

std::string current_api_key() {
  std::string key;
  APP_CONFIG.read([&key](const AppConfig& settings) { key = settings.api_key; });
  return key;
}

std::optional<std::string> project_folder_setting() {
  std::optional<std::string> folder;
  APP_CONFIG.read([&folder](const AppConfig& settings) { folder = settings.project_folder; });
  return folder;
}

// The cell's create result is handed straight back, so the header's first-call-only rule is
// decided entirely by the cell.
bool AppData::set(std::string path) { return path_.create(std::move(path)); }

std::optional<std::string> AppData::get() const { return path_.copy(); }

}  // namespace tallisk::store
