#include "platform/fs/files.hpp"

#include "platform/text/utf8.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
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

IoError too_large(std::uint64_t max_bytes) {
  return IoError{EFBIG, "larger than " + std::to_string(max_bytes) + " bytes"};
}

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

Result<Done, IoError> write_whole(const std::string& path, std::span<const std::uint8_t> bytes,
                                  Creation creation, Durability durability, Access access) {
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC |
                    (creation == Creation::exclusive ? O_EXCL : O_TRUNC);
  Descriptor file(::open(path.c_str(), flags, file_mode(access)));
  if (!file.valid()) {
    return fail(errno == ELOOP ? link_refused() : last_error());
  }
  // A file that was already there keeps its mode through O_TRUNC; a secret must not inherit a
  // wider one.
  if ((creation == Creation::truncating && access == Access::owner_only &&
       ::fchmod(file.get(), file_mode(access)) != 0) ||
      !write_all(file.get(), bytes) ||
      (durability == Durability::synced && ::fsync(file.get()) != 0) || file.close() != 0) {
    const IoError error = last_error();
    // A file this call created is its own to take back; one it truncated is not.
    if (creation == Creation::exclusive) ::unlink(path.c_str());
    return fail(error);
  }
  return Done{};
}

// Reads to the end into room for the expected size and one byte more, so that the read which
// tells the end has room; a file that grows regrows the buffer. Past max_bytes it stops.
Result<std::vector<std::uint8_t>, IoError> read_to_end(int fd, std::size_t expected,
                                                       std::size_t max_bytes) {
  const std::size_t room_limit = max_bytes == SIZE_MAX ? SIZE_MAX : max_bytes + 1;
  std::vector<std::uint8_t> bytes(std::min(expected, max_bytes) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used > max_bytes) {
      return fail(too_large(max_bytes));
    }
    if (used == bytes.size()) {
      bytes.resize(std::min(std::max(bytes.size() * 2, used + kMinGrowth), room_limit));
    }
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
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

std::string parent_folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// So that a new name survives a crash. A failure is ignored: the rename itself has happened.
void sync_folder_of(const std::string& path) {
  Descriptor folder(::open(parent_folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) {
    ::fsync(folder.get());
  }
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

Descriptor::~Descriptor() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

// Linux frees the descriptor even when close fails, so it is never retried.
int Descriptor::close() { return ::close(release()); }

Result<RegularFile, OpenError> open_regular(const std::string& path, Links links,
                                            std::uint64_t max_bytes) {
  // O_NONBLOCK keeps the open from waiting for a FIFO's writer or a device; a regular file's
  // reads ignore it.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::refuse ? O_NOFOLLOW : 0);
  Descriptor file(::open(path.c_str(), flags));
  if (!file.valid()) {
    const int code = errno;
    return fail(OpenError{OpenError::Stage::open, code == ELOOP && links == Links::refuse
                                                      ? link_refused()
                                                      : error_from(code)});
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    return fail(OpenError{OpenError::Stage::metadata, last_error()});
  }
  if (!S_ISREG(info.st_mode)) {
    return fail(OpenError{OpenError::Stage::open, IoError{EINVAL, "not a regular file"}});
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > max_bytes) {
    return fail(OpenError{OpenError::Stage::open, too_large(max_bytes)});
  }
  return RegularFile{std::move(file), size};
}

Result<std::vector<std::uint8_t>, IoError> read_file(const std::string& path) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) {
    return fail(last_error());
  }
  // Files whose size the kernel does not know (pipes, /proc) grow as they are read.
  struct stat info {};
  const std::size_t known = ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode)
                                ? static_cast<std::size_t>(info.st_size)
                                : 0;
  return read_to_end(file.get(), known, SIZE_MAX);
}

Result<std::vector<std::uint8_t>, IoError> read_regular_file(const std::string& path,
                                                             std::size_t max_bytes) {
  auto opened = open_regular(path, Links::follow, max_bytes);
  if (!opened) {
    return fail(opened.error().error);
  }
  return read_to_end(opened->file.get(), static_cast<std::size_t>(opened->size), max_bytes);
}

Result<Done, IoError> create_synced(const std::string& path, std::span<const std::uint8_t> bytes,
                                    Access access) {
  return write_whole(path, bytes, Creation::exclusive, Durability::synced, access);
}

Result<Done, IoError> write_file(const std::string& path, std::span<const std::uint8_t> bytes,
                                 Access access) {
  return write_whole(path, bytes, Creation::truncating, Durability::written, access);
}

Result<Done, IoError> rename_replacing(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return fail(last_error());
  }
  sync_folder_of(to);
  return Done{};
}

Result<Done, IoError> rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    // Some file systems (NFS among them) do not take the flag; a hard link never replaces either.
    if (errno != EINVAL && errno != ENOSYS) {
      return fail(last_error());
    }
    if (::link(from.c_str(), to.c_str()) != 0) {
      return fail(last_error());
    }
    ::unlink(from.c_str());
  }
  sync_folder_of(to);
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
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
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
