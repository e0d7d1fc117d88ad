// For tests of file modes: a umask set for one scope, and the permission bits of a path.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace tallisk::fs::testing {

// The process's umask while the object lives; tests set a permissive one, so that only the
// code under test can narrow a mode.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

// The permission bits (07777), or -1 when the path cannot be looked at.
inline int mode_of(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

}  // namespace tallisk::fs::testing
