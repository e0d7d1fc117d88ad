// Where the running program's own files are: the build puts the page assets in an "assets"
// folder beside the executable.
#pragma once

#include <filesystem>

namespace tallisk::window {

// Any thread. The folder of the running executable (from /proc/self/exe); empty if unknown.
std::filesystem::path program_folder();
// Any thread. program_folder() / "assets".
std::filesystem::path program_asset_folder();

}  // namespace tallisk::window
