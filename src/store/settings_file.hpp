// The settings file "config.bvc" in the data folder: the pretty JSON of AppConfig sealed with
// FILE_KEY (no plain form, no compression).
#pragma once

#include "model/records.hpp"
#include "store/notices.hpp"

#include <functional>
#include <optional>
#include <string_view>

namespace tallisk::store {

// The stored settings, or nothing on any failure (the cause is on standard error). A missing
// file is replaced by blank settings, told as that save tells.
std::optional<AppConfig> load_config(std::string_view folder, const Notices& notices);

// Writes the settings (blank when none are given) through "config.tmp". An empty project folder
// becomes the data folder, in the file and in APP_CONFIG; the caller must not hold APP_CONFIG's
// lock. The outcome goes to the log and, when it is a page's to know, to the notices.
void save_config(std::string_view folder, std::optional<AppConfig> settings,
                 const Notices& notices);

// Changes APP_CONFIG under its write lock, then saves a copy into APP_DATA's settings file once
// the lock is gone (save_config may take it again). False, and nothing changed, while there are
// no settings yet.
bool change_saved_settings(const std::function<void(AppConfig&)>& change, const Notices& notices);

}  // namespace tallisk::store
