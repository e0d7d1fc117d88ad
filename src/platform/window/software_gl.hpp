// Whether the machine's GL can only be Mesa's software renderer (llvmpipe, softpipe): as under
// Xvfb in a container, or on a machine without a graphics driver.
#pragma once

#include <filesystem>

namespace tallisk::window {

// Mesa renders in hardware only through a render node ("renderD128") in the DRI folder, and
// LIBGL_ALWAYS_SOFTWARE (the value given; null when unset) makes it render in software anyway.
bool gl_is_software_only(const char* always_software, const std::filesystem::path& dri_folder);

// The same for this machine and process; asked once.
bool gl_is_software_only();

}  // namespace tallisk::window
