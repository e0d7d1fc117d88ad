/*
 * Reads the /proc/self/exe link to find the executable's folder; a failed read gives an empty
 * path, and the asset folder is then the relative path "assets".
 */
#include "platform/window/program_folder.hpp"

#include <system_error>

namespace tallisk::window {

std::filesystem::path program_folder() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : exe.parent_path();
}

std::filesystem::path program_asset_folder() { return program_folder() / "assets"; }

}  // namespace tallisk::window
