// Replacing a file so that a crash at any moment leaves either the old or the new content:
// write the "tmp" sibling, flush it to disk, rename it onto the target.
#pragma once

#include "platform/fs/files.hpp"
#include "platform/result.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace tallisk::fs {

struct ReplaceError {
  enum class Stage { write, rename };
  Stage stage;
  IoError error;
};

// The new file is the owner's alone (0600): what is replaced this way holds secrets and marks.
// Whatever held the temporary name before is removed, never written through. Whatever stands at
// the target, a link, a FIFO or another user's file, is only renamed over: never opened, written
// through or waited on. A folder there fails the rename. On failure the temporary file is gone
// and the target untouched.
Result<Done, ReplaceError> replace_via_tmp(const std::string& target,
                                           std::span<const std::uint8_t> bytes);

}  // namespace tallisk::fs
