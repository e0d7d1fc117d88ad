// What the service takes as a submission document: these kinds of file, up to this size.
#pragma once

#include "platform/fs/files.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace tallisk {

inline constexpr std::uintmax_t max_document_bytes = 20971520;

inline constexpr std::array<std::string_view, 5> accepted_document_extensions = {
    "docx", "pdf", "txt", "png", "jpg"};

// Whether the file name's extension is one of the accepted ones, in any case.
inline bool has_accepted_extension(std::string_view file_name) {
  return std::ranges::any_of(accepted_document_extensions, [&](std::string_view accepted) {
    return fs::extension_is(file_name, accepted);
  });
}

}  // namespace tallisk
