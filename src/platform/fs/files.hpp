// File operations the program's stores and exports rely on, with errno-carrying errors, and
// the path text helpers that go with them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.hpp"

namespace tallisk::fs {

struct IoError {
  int code;  // errno
  std::string text;
};

// Who may use a file or folder that an operation creates.
enum class Access {
  owner_only,  // files 0600, folders 0700: the settings, the projects, the exports, the data folder
  by_umask,    // 0666 and 0777 narrowed by the umask
};

// "No such file or directory (os error 2)": the system's text, then the number.
std::string io_error_text(int errnum);

// An open file descriptor, closed when the object goes; close() is for the paths where a
// close failure must be reported.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor();
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&&) = delete;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Hands the descriptor over to a new owner.
  int release() { return std::exchange(fd_, -1); }
  int close();

 private:
  int fd_;
};

// Whether the last component of a path may be a symbolic link.
enum class Links { follow, refuse };

struct RegularFile {
  Descriptor file;
  std::uint64_t size;  // when it was opened
};

struct OpenError {
  enum class Stage { open, metadata };
  Stage stage;
  IoError error;
};

// Opens a regular file of at most `max_bytes` for reading. Never waits: a FIFO or a device is
// opened without blocking and refused, like a folder, a link where links are refused, and a
// larger file; those refusals are of the open stage, a failing fstat of the metadata stage.
Result<RegularFile, OpenError> open_regular(const std::string& path, Links links,
                                            std::uint64_t max_bytes);

Result<std::vector<std::uint8_t>, IoError> read_file(const std::string& path);
// The whole of a regular file of at most `max_bytes`, reached through links or not; anything
// else is refused as open_regular refuses it, and so is a file that grows past the limit.
Result<std::vector<std::uint8_t>, IoError> read_regular_file(const std::string& path,
                                                             std::size_t max_bytes);
// Creates a new file, writes every byte and fsyncs before closing, so that a later rename
// cannot expose a file whose contents are not on disk yet. Anything already at the path, a
// link included, makes it fail with EEXIST: nothing but the new file is ever written. A failure
// after the file was created removes it again.
Result<Done, IoError> create_synced(const std::string& path, std::span<const std::uint8_t> bytes,
                                    Access access);
// Creates or truncates and writes every byte, without fsync. A link at the path is refused,
// not followed. With owner_only an existing file's mode becomes 0600 too.
Result<Done, IoError> write_file(const std::string& path, std::span<const std::uint8_t> bytes,
                                 Access access);
// Replaces the target, then fsyncs its folder so the new name survives a crash. A failure of
// that folder fsync is ignored: the rename itself has happened.
Result<Done, IoError> rename_replacing(const std::string& from, const std::string& to);
// Moves the file to a name nothing stands at, in one step, so that of two callers only one
// takes the name: anything there, a dangling link included, fails it with EEXIST and stays as
// it was. Then fsyncs the folder as rename_replacing does.
Result<Done, IoError> rename_no_replace(const std::string& from, const std::string& to);
// Unlinks; errors ignored.
void remove_quietly(const std::string& path);
// mkdir -p: an existing folder is fine and keeps its mode, an existing non-folder is an error.
Result<Done, IoError> create_directories(const std::string& path, Access access);

// Path join: an empty folder gives the name alone, an absolute name replaces the folder,
// otherwise exactly one '/' between them.
std::string join(std::string_view folder, std::string_view name);
// The extension of a file name: what follows its last dot; empty when there is no dot or the
// only dot begins the name (".bvp").
std::string_view extension(std::string_view name);
// Whether the name's extension is `lower_case_extension` with ASCII case ignored.
bool extension_is(std::string_view name, std::string_view lower_case_extension);
// The last component as text, ignoring trailing slashes and "." components. Empty for "..",
// "/", ".", "" and for names that are not valid UTF-8.
std::string file_name(std::string_view path);

}  // namespace tallisk::fs
