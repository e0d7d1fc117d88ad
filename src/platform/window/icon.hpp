// The window icon: the embedded icon file decoded into one RGBA picture.
#pragma once

#include "platform/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallisk::window {

struct Icon {
  std::vector<std::uint8_t>
      rgba;  // width * height * 4 bytes, rows top to bottom, not premultiplied
  int width = 0;
  int height = 0;
};

// Any thread. Decodes an image file held in memory (for an icon file: its largest image, PNG or
// bitmap) into 8-bit RGBA. The error is the decoder's text; start-up prints it after "Failed to
// load icon".
Result<Icon, std::string> decode_icon(std::string_view file_bytes);

// The program's own icon file, compiled in.
std::string_view embedded_icon_file();

}  // namespace tallisk::window
