// The page head's web-font and icon stylesheets, with their font files, served by the stand-in
// from the pinned npm packages, so that the page looks offline as it does online. The paths are
// those of the public font service and content-delivery network that the page links to.
#pragma once

#include <httplib.h>

#include <filesystem>

namespace tallisk::standin {

// The repository's node_modules, where `npm ci` puts the packages.
std::filesystem::path repository_web_libraries();

// Adds the routes to the server; call it before adding a route that takes every path. Throws
// std::runtime_error when a package is missing from `web_libraries`.
void serve_web_fonts(httplib::Server& server, const std::filesystem::path& web_libraries);

}  // namespace tallisk::standin
