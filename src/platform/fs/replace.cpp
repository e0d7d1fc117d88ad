/*
 * Writes a whole file through a temporary sibling: own_tmp_path draws a random name beside the
 * target, write_own_tmp creates the file there for the owner only, and a rename then either
 * replaces the target or takes only a free name. Once the temporary file exists, every failure
 * removes it, and each error records whether the write or the rename stage failed. is_own_tmp_name
 * recognises leftovers by the suffix that own_tmp_path appends.
 */
#include "platform/fs/replace.hpp"

#include "platform/crypto/random.hpp"
#include "platform/text/hex_digit.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>
#include <array>
#include <cerrno>

namespace tallisk::fs {
namespace {

constexpr std::string_view kMark = ".tallisk-";
constexpr std::string_view kEnd = ".tmp";
constexpr std::size_t kRandomBytes = 8;
// The 9 bytes of mark, 16 hex digits and 4 bytes of ending make 29, so at most 255 − 29 = 226
// bytes of the target's file name are kept.
constexpr std::size_t kSuffixBytes = kMark.size() + 2 * kRandomBytes + kEnd.size();
// The longest file name the file systems we write to take.
constexpr std::size_t kMaxNameBytes = 255;
// 64 random bits make a second draw all but unheard of; the bound only keeps a folder that
// answers EEXIST to everything from holding the write forever.
constexpr int kTries = 16;

// The target's folder and file name, the name cut so that the suffix fits, then the suffix.
std::string own_tmp_path(std::string_view target) {
  const std::size_t slash = target.rfind('/');
  const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string_view name = target.substr(name_start);
  std::string tmp(target.substr(0, name_start));
  // The folder part is kept whole; only the file name is cut, and only on a character boundary.
  tmp += name.substr(0, text::utf8_prefix_length(name, kMaxNameBytes - kSuffixBytes));
  tmp += kMark;
  std::array<std::uint8_t, kRandomBytes> random{};
  crypto::random_bytes(random);
  for (const std::uint8_t byte : random) text::append_hex_byte(tmp, byte);
  tmp += kEnd;
  return tmp;
}

Result<std::string, IoError> write_own_tmp(std::string_view target,
                                           std::span<const std::uint8_t> bytes) {
  // Only EEXIST is retried, under a newly drawn name; any other error, or a 16th EEXIST, is
  // returned as it is.
  for (int tries = 1;; ++tries) {
    std::string tmp = own_tmp_path(target);
    auto created = create_synced(tmp, bytes, Access::owner_only);
    if (created) return tmp;
    if (created.error().code != EEXIST || tries == kTries) return fail(created.error());
  }
}

template <class Move>
Result<Done, ReplaceError> via_own_tmp(const std::string& target,
                                       std::span<const std::uint8_t> bytes, Move move) {
  auto tmp = write_own_tmp(target, bytes);
  if (!tmp) return fail(ReplaceError{ReplaceError::Stage::write, tmp.error()});
  // A failed move removes the temporary file, so the folder gains nothing.
  if (auto moved = move(*tmp, target); !moved) {
    remove_quietly(*tmp);
    return fail(ReplaceError{ReplaceError::Stage::rename, moved.error()});
  }
  return Done{};
}

}  // namespace

Result<Done, ReplaceError> replace_via_tmp(const std::string& target,
                                           std::span<const std::uint8_t> bytes) {
  return via_own_tmp(target, bytes, rename_replacing);
}

Result<Done, ReplaceError> create_via_tmp(const std::string& target,
                                          std::span<const std::uint8_t> bytes) {
  return via_own_tmp(target, bytes, rename_no_replace);
}

Result<std::string, ReplaceError> create_first_free_via_tmp(
    const std::function<std::string(std::size_t choice)>& target_of, std::size_t choices,
    std::span<const std::uint8_t> bytes) {
  // The file is written once beside the first candidate and then renamed to each candidate in
  // turn, so a taken name costs a rename rather than a rewrite.
  std::string target = target_of(0);
  auto tmp = write_own_tmp(target, bytes);
  if (!tmp) return fail(ReplaceError{ReplaceError::Stage::write, tmp.error()});
  for (std::size_t choice = 0;;) {
    auto moved = rename_no_replace(*tmp, target);
    if (moved) return target;
    // With choices 3, names 0, 1 and 2 are tried; any error other than EEXIST, or a third EEXIST,
    // fails the rename stage.
    if (moved.error().code != EEXIST || ++choice >= choices) {
      remove_quietly(*tmp);
      return fail(ReplaceError{ReplaceError::Stage::rename, moved.error()});
    }
    target = target_of(choice);
  }
}

bool is_own_tmp_name(std::string_view file_name) {
  // The size check keeps the substr calls in range: a name shorter than the 29-byte suffix is
  // never one of these, even if it ends in ".tmp".
  if (!file_name.ends_with(kEnd) || file_name.size() < kSuffixBytes) return false;
  const std::string_view suffix = file_name.substr(file_name.size() - kSuffixBytes);
  const std::string_view digits = suffix.substr(kMark.size(), 2 * kRandomBytes);
  return suffix.starts_with(kMark) && std::ranges::all_of(digits, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace tallisk::fs
