// The program's per-user data folder, where the settings file, the sample project and the web
// view's profile live.
#pragma once

#include "platform/result.hpp"

#include <filesystem>
#include <string>

namespace tallisk::fs {

// Any thread. $XDG_DATA_HOME when it is absolute, else $HOME/.local/share (else the home of the
// user's passwd entry), then "brisvel/Tallisk/data". Not created here. Without any home the
// error is "Unable to determine project directories".
Result<std::filesystem::path, std::string> user_data_folder();

// Pure, the same rule over given values; a null or empty text counts as unset.
Result<std::filesystem::path, std::string> user_data_folder_from(const char* xdg_data_home,
                                                                 const char* home,
                                                                 const char* passwd_home);

}  // namespace tallisk::fs
