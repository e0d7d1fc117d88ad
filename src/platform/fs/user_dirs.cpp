/*
 * Finds the per-user data folder from XDG_DATA_HOME, HOME and the passwd entry, in that order of
 * preference. The choice is kept in user_data_folder_from so that it can be checked on given
 * values, while user_data_folder only gathers the process's own values and hands them over.
 */
#include "platform/fs/user_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tallisk::fs {
namespace {

bool is_set(const char* text) { return text != nullptr && *text != '\0'; }

// getpwuid_r, so no static buffer is shared with other threads.
std::string passwd_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns −1 when it has no limit to report, and a 16384-byte buffer is used instead.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      !is_set(found->pw_dir)) {
    // An empty string, like a failed lookup, reads as unset in user_data_folder_from.
    return {};
  }
  return found->pw_dir;
}

}  // namespace

Result<std::filesystem::path, std::string> user_data_folder_from(const char* xdg_data_home,
                                                                 const char* home,
                                                                 const char* passwd_home) {
  std::filesystem::path base;
  // A relative XDG value is invalid by the base-directory rules and is ignored.
  if (is_set(xdg_data_home) && std::filesystem::path(xdg_data_home).is_absolute()) {
    base = xdg_data_home;
  } else if (is_set(home)) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else if (is_set(passwd_home)) {
    base = std::filesystem::path(passwd_home) / ".local" / "share";
  } else {
    return fail(std::string("Unable to determine project directories"));
  }
  return base / "brisvel" / "Tallisk" / "data";
}

Result<std::filesystem::path, std::string> user_data_folder() {
  // The passwd entry is looked up even when a variable wins, and it is held in a named string so
  // that its c_str stays valid through the call.
  const std::string from_passwd = passwd_home();
  return user_data_folder_from(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"),
                               from_passwd.c_str());
}

}  // namespace tallisk::fs
