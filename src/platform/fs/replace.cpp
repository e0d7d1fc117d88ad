#include "platform/fs/replace.hpp"

namespace tallisk::fs {

Result<Done, ReplaceError> replace_via_tmp(const std::string& target,
                                           std::span<const std::uint8_t> bytes) {
  const std::string tmp = tmp_sibling(target);
  // Whatever has the name, a link or a file left by a crash, goes first: only a file this call
  // creates is written.
  remove_quietly(tmp);
  if (auto written = create_synced(tmp, bytes, Access::owner_only); !written) {
    remove_quietly(tmp);
    return fail(ReplaceError{ReplaceError::Stage::write, written.error()});
  }
  if (auto renamed = rename_replacing(tmp, target); !renamed) {
    remove_quietly(tmp);
    return fail(ReplaceError{ReplaceError::Stage::rename, renamed.error()});
  }
  return Done{};
}

}  // namespace tallisk::fs
