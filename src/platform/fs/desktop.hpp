// Handing a file or an address to the desktop: its default application, or the system browser
// for a web address. GIO picks the handler; no shell is involved.
#pragma once

#include "platform/result.hpp"

#include <string>

namespace tallisk::fs {

// UI thread. A text with a scheme ("https://...", "mailto:...", "file:///...") is taken as an
// address; anything else as a local path (relative to the working folder). The error is GIO's.
Result<Done, std::string> open_with_default_app(const std::string& uri_or_path);

// UI thread. Opens a local file with its type's default application, whatever the path looks
// like (a name with a colon is still a file). The error is GIO's.
Result<Done, std::string> open_file_with_default_app(const std::string& path);

// Pure. The address GIO is given for the argument above.
std::string desktop_uri(const std::string& uri_or_path);

}  // namespace tallisk::fs
