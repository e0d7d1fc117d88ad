/*
 * Returns the environment variable's value when set, even if empty, otherwise the compiled-in
 * default.
 */
#include "platform/deployment/deployment.hpp"

#include <cstdlib>

namespace tallisk::deployment {

std::string setting(const char* name, std::string_view compiled_default) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string(compiled_default);
}

}  // namespace tallisk::deployment
