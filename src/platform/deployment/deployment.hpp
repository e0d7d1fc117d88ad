// Deployment settings: values compiled in at build time that an environment variable of the
// same name replaces at run time. Their values are never logged.
#pragma once

#include <string>
#include <string_view>

namespace tallisk::deployment {

std::string setting(const char* name, std::string_view compiled_default);

}  // namespace tallisk::deployment
