// Our page's origin and the address checks that keep the web view on it.
#pragma once

#include <string_view>

namespace tallisk::window {

inline constexpr std::string_view PAGE_SCHEME = "tallisk";
// The page document is served at "tallisk://app/", the assets under "tallisk://app/assets/".
inline constexpr std::string_view PAGE_ORIGIN = "tallisk://app";

// True for addresses of our own origin (the web view normalises scheme and host to lower case).
bool is_own_origin(std::string_view uri);
// True for the outside addresses we hand to the system browser: http, https and mailto. Other
// schemes (file, smb, custom handlers) are refused without launching anything.
bool opens_in_browser(std::string_view uri);

}  // namespace tallisk::window
