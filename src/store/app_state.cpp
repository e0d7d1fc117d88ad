#include "store/app_state.hpp"

namespace tallisk {

SharedCell<AppConfig> APP_CONFIG;
SharedCell<ProjectFile> APP_PROJECT;
AppData APP_DATA;

bool AppData::set(std::string path) { return path_.create(std::move(path)); }

std::optional<std::string> AppData::get() const { return path_.copy(); }

}  // namespace tallisk
