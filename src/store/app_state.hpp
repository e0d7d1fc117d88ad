// The process-wide settings, open project and data-folder path.
#pragma once

#include "model/records.hpp"
#include "store/shared_cell.hpp"

#include <optional>
#include <string>

namespace tallisk::store {

// Created blank by the root view, then filled from the settings file.
extern SharedCell<AppConfig> APP_CONFIG;
// A copy of the settings' API key; empty while there are no settings.
std::string current_api_key();
// A copy of the settings' project folder; nothing while there are no settings.
std::optional<std::string> project_folder_setting();

// Filled with the sample project at start-up; replaced whole when a project file is opened.
extern SharedCell<ProjectFile> APP_PROJECT;

// The per-user data folder, set once before the window opens.
class AppData {
 public:
  // Only the first call sets the path; false for every later one.
  bool set(std::string path);
  std::optional<std::string> get() const;

 private:
  SharedCell<std::string> path_;
};
extern AppData APP_DATA;

}  // namespace tallisk::store
