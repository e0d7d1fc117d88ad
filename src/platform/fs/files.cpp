#include "platform/fs/files.hpp"

#include "platform/text/utf8.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace tallisk::fs {
namespace {

constexpr std::size_t kMinGrowth = 64 * 1024;
// Narrowed by the umask; the owner's own bits survive any usual umask.
constexpr mode_t file_mode(Access access) { return access == Access::owner_only ? 0600 : 0666; }
constexpr mode_t folder_mode(Access access) { return access == Access::owner_only ? 0700 : 0777; }

// strerror_r comes as the GNU variant (returns the text) or the POSIX one (fills the buffer).
[[maybe_unused]] const char* strerror_text(const char* text, const char*) { return text; }
[[maybe_unused]] const char* strerror_text(int status, const char* buffer) {
  return status == 0 ? buffer : "Unknown error";
}

IoError error_from(int code) { return IoError{code, io_error_text(code)}; }
IoError last_error() { return error_from(errno); }

// With O_NOFOLLOW, ELOOP means a link in the last component, which the system's text ("Too
// many levels of symbolic links") does not say.
IoError link_refused() { return IoError{ELOOP, "the path is a symbolic link"}; }

// Closes on scope exit; close() is for the paths where a close failure must be reported.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Linux frees the descriptor even when close fails, so it is never retried.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// Exclusive creation does not follow a link either: it fails on anything at the path.
enum class Creation { exclusive, truncating };
enum class Durability { written, synced };

Result<Done, IoError> write_whole(const std::string& path, std::span<const std::uint8_t> bytes, Creation creation,
                                  Durability durability, Access access) {
  const int flags =
      O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (creation == Creation::exclusive ? O_EXCL : O_TRUNC);
  Descriptor file(::open(path.c_str(), flags, file_mode(access)));
  if (!file.valid()) {
    return fail(errno == ELOOP ? link_refused() : last_error());
  }
  // A file that was already there keeps its mode through O_TRUNC; a secret must not inherit a
  // wider one.
  if ((creation == Creation::truncating && access == Access::owner_only &&
       ::fchmod(file.get(), file_mode(access)) != 0) ||
      !write_all(file.get(), bytes) || (durability == Durability::synced && ::fsync(file.get()) != 0)) {
    return fail(last_error());
  }
  if (file.close() != 0) {
    return fail(last_error());
  }
  return Done{};
}

std::string parent_folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool is_folder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string io_error_text(int errnum) {
  std::array<char, 256> buffer{};
  const char* text = strerror_text(strerror_r(errnum, buffer.data(), buffer.size()), buffer.data());
  return std::string(text) + " (os error " + std::to_string(errnum) + ")";
}

Result<std::vector<std::uint8_t>, IoError> read_file(const std::string& path) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) {
    return fail(last_error());
  }
  // Sized from fstat plus one byte, so a regular file is read without regrowing and the
  // final read that reports its end has room. Files whose size the kernel does not know
  // (pipes, /proc) grow as they are read.
  struct stat info {};
  const std::size_t known = ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode)
                                ? static_cast<std::size_t>(info.st_size)
                                : 0;
  std::vector<std::uint8_t> bytes(known + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      bytes.resize(std::max(bytes.size() * 2, used + kMinGrowth));
    }
    const ssize_t got = ::read(file.get(), bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return fail(last_error());
    }
    if (got == 0) {
      break;
    }
    used += static_cast<std::size_t>(got);
  }
  bytes.resize(used);
  return bytes;
}

Result<Done, IoError> create_synced(const std::string& path, std::span<const std::uint8_t> bytes, Access access) {
  return write_whole(path, bytes, Creation::exclusive, Durability::synced, access);
}

Result<Done, IoError> write_file(const std::string& path, std::span<const std::uint8_t> bytes, Access access) {
  return write_whole(path, bytes, Creation::truncating, Durability::written, access);
}

Result<Done, IoError> rename_replacing(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return fail(last_error());
  }
  Descriptor folder(::open(parent_folder(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) {
    ::fsync(folder.get());
  }
  return Done{};
}

void remove_quietly(const std::string& path) { ::unlink(path.c_str()); }

Result<Done, IoError> create_directories(const std::string& path, Access access) {
  if (path.empty()) {
    return fail(error_from(ENOENT));
  }
  // Every prefix that ends before a '/', then the whole path. Prefixes ending in '/' (the
  // root, doubled or trailing slashes) name nothing new and are skipped.
  for (std::size_t end = 0; end != std::string::npos;) {
    end = path.find('/', end + 1);
    const std::string prefix = path.substr(0, end);
    if (prefix.back() == '/' || ::mkdir(prefix.c_str(), folder_mode(access)) == 0) {
      continue;
    }
    const int code = errno;
    if (code != EEXIST || !is_folder(prefix)) {
      return fail(error_from(code));
    }
  }
  return Done{};
}

std::string join(std::string_view folder, std::string_view name) {
  if (folder.empty() || name.starts_with('/')) {
    return std::string(name);
  }
  while (folder.ends_with('/')) {
    folder.remove_suffix(1);  // "/" becomes "", which still gives "/name" below
  }
  std::string joined(folder);
  joined += '/';
  joined += name;
  return joined;
}

std::string tmp_sibling(std::string_view target) {
  const std::size_t slash = target.rfind('/');
  const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = target.rfind('.');
  std::string sibling(target);
  if (dot != std::string_view::npos && dot > name_start) {
    sibling.resize(dot + 1);
    sibling += "tmp";
  } else {
    sibling += ".tmp";
  }
  return sibling;
}

std::string_view extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot + 1);
}

bool extension_is(std::string_view name, std::string_view lower_case_extension) {
  return std::ranges::equal(extension(name), lower_case_extension, [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

std::string file_name(std::string_view path) {
  for (;;) {
    while (path.ends_with('/')) {
      path.remove_suffix(1);
    }
    const std::size_t slash = path.rfind('/');
    const std::string_view last =
        slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last == ".") {
      path.remove_suffix(1);
      continue;
    }
    if (last.empty() || last == ".." || !text::is_valid_utf8(last)) {
      return {};
    }
    return std::string(last);
  }
}

}  // namespace tallisk::fs
