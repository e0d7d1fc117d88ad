/*
 * Decides from LIBGL_ALWAYS_SOFTWARE and the names in the DRI folder whether GL can only render in
 * software; the no-argument form answers for this machine once.
 */
#include "platform/window/software_gl.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace tallisk::window {

bool gl_is_software_only(const char* always_software, const std::filesystem::path& dri_folder) {
  // Mesa reads the variable as a boolean: unset, empty, "0" and "false" leave it off.
  if (always_software != nullptr) {
    const std::string_view value(always_software);
    // Any other non-empty value, "1" or "true" alike, forces software.
    if (!value.empty() && value != "0" && value != "false") return true;
  }
  std::error_code error;
  // A missing or unreadable folder sets the error, ends the loop and counts as software only.
  for (std::filesystem::directory_iterator entry(dri_folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().filename().string().starts_with("renderD")) return false;
  }
  return true;
}

bool gl_is_software_only() {
  // A function-local static: the environment and the folder are read on the first call only, and
  // later changes are not seen.
  static const bool software =
      gl_is_software_only(std::getenv("LIBGL_ALWAYS_SOFTWARE"), "/dev/dri");
  return software;
}

}  // namespace tallisk::window
