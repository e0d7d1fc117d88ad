// The settings file "config.bvc" in the data folder: the pretty JSON of AppConfig sealed with
// FILE_KEY (no plain form, no compression).
#pragma once

#include "model/records.hpp"
#include "store/notices.hpp"

#include <optional>
#include <string_view>

namespace tallisk {

// The stored settings, or nothing on any failure (the cause is on standard error). A missing
// file is replaced by blank settings, told as that save tells.
std::optional<AppConfig> load_config(std::string_view folder, const Notices& notices);

// Writes the settings (blank when none are given) through "config.tmp". An empty project folder
// becomes the data folder, in the file and in APP_CONFIG; the caller must not hold APP_CONFIG's
// lock. The outcome goes to the log and, when it is a page's to know, to the notices.
void save_config(std::string_view folder, std::optional<AppConfig> settings, const Notices& notices);

}  // namespace tallisk
