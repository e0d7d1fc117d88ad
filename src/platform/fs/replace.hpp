// Writing a file whole so that a crash at any moment leaves either the old or the new content:
// write a temporary file of this write's own beside the target, flush it to disk, rename it.
#pragma once

#include "platform/fs/files.hpp"
#include "platform/result.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tallisk::fs {

struct ReplaceError {
  enum class Stage { write, rename };
  Stage stage;
  IoError error;
};

// The temporary file is new, made exclusively under a name no other write uses (the target's
// file name, ".tallisk-", 16 random hexadecimal digits, ".tmp"), and the owner's alone (0600):
// what is written this way holds secrets and marks. No file that another write or the user made
// is ever removed or written through; on failure the temporary file is gone again. A kill can
// leave one behind, recognisable by is_own_tmp_name.

// Replaces the target. Whatever stands there, a link, a FIFO or another user's file, is only
// renamed over: never opened, written through or waited on. A folder there fails the rename.
// On failure the target is untouched.
Result<Done, ReplaceError> replace_via_tmp(const std::string& target,
                                           std::span<const std::uint8_t> bytes);

// Creates the target, which nothing may stand at: anything there fails the rename stage with
// EEXIST and stays as it was. Of two writers racing for one name, exactly one gets it.
Result<Done, ReplaceError> create_via_tmp(const std::string& target,
                                          std::span<const std::uint8_t> bytes);

// As create_via_tmp, for the first of the targets target_of(0), target_of(1), ... (all in one
// folder, at most `choices` of them) that nothing stands at; the file is written once, whatever
// the number of names tried. Returns the target taken.
Result<std::string, ReplaceError> create_first_free_via_tmp(
    const std::function<std::string(std::size_t choice)>& target_of, std::size_t choices,
    std::span<const std::uint8_t> bytes);

// Whether the file name is that of a temporary file of these writes.
bool is_own_tmp_name(std::string_view file_name);

}  // namespace tallisk::fs
