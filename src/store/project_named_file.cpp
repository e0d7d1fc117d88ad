/*
 * Turns a project's name into a file name that fits one folder entry. A name with nothing visible
 * becomes untitled_stem. A class title and a number tell later choices apart. The stem is cut on a
 * UTF-8 boundary so that stem, number, dot and extension fit within max_file_name_bytes.
 * project_file_name and project_named_file build on choice 0, while project_sibling_file keeps an
 * existing file's stem and swaps its extension.
 */
#include "store/project_named_file.hpp"

#include "platform/fs/files.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>

namespace tallisk::store {
namespace {

// Blanks, controls and the marks that take no room when shown.
bool is_invisible(char32_t c) {
  return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || c == 0x34F || c == 0x61C ||
         c == 0x115F || c == 0x1160 || c == 0x1680 || c == 0x17B4 || c == 0x17B5 ||
         (c >= 0x180B && c <= 0x180F) || (c >= 0x2000 && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 ||
         c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
         (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0xE0000 && c <= 0xE0FFF);
}

// Decodes one code point at a time, with next_code_point advancing pos, and returns true at the
// first one is_invisible rejects, so an empty text gives false.
bool shows_something(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (!is_invisible(text::next_code_point(text, pos))) return true;
  }
  return false;
}

}  // namespace

std::string project_file_choice(std::string_view project_name, std::string_view class_name,
                                std::size_t choice, std::string_view extension) {
  std::string stem(shows_something(project_name) ? project_name : untitled_stem);
  // The class title is judged on its own: a blank one adds nothing, yet from choice 2 on the
  // number still follows, giving "Essay 2".
  if (choice > 0 && shows_something(class_name)) {
    stem += " (";
    stem += class_name;
    stem += ')';
  }
  // Choices 0 and 1 carry no number; choice 12 gives " 12".
  const std::string number = choice > 1 ? " " + std::to_string(choice) : std::string();
  // This is the room left for the stem after the dot, extension and number. std::min keeps the
  // subtraction from wrapping when those alone pass the limit, leaving 0. For "bvp" and " 3", room
  // is 255 - 6 = 249.
  const std::size_t room =
      max_file_name_bytes - std::min(max_file_name_bytes, extension.size() + 1 + number.size());
  std::string name = stem.substr(0, text::utf8_prefix_length(stem, room));
  name += number;
  // The swaps run after the cut, byte for byte, so the length is unchanged and slashes or NULs
  // from the class title are covered too.
  std::ranges::replace(name, '/', '-');
  std::ranges::replace(name, '\0', '-');
  name += '.';
  name += extension;
  return name;
}

std::string project_file_name(std::string_view project_name, std::string_view extension) {
  return project_file_choice(project_name, "", 0, extension);
}

std::string project_sibling_file(std::string_view project_file, std::string_view extension) {
  const std::size_t slash = project_file.rfind('/');
  const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string_view name = project_file.substr(name_start);
  const std::string_view own_extension = fs::extension(name);
  // A name with no extension is kept whole; otherwise the dot and the extension go. "Unit 1.2.bvp"
  // keeps "Unit 1.2", and the tests show ".bvp" kept whole.
  const std::string_view stem =
      own_extension.empty() ? name : name.substr(0, name.size() - own_extension.size() - 1);
  const std::size_t room =
      max_file_name_bytes - std::min(max_file_name_bytes, extension.size() + 1);
  // The folder part, up to and including the last slash, is copied as it is; only the file name is
  // cut.
  std::string sibling(project_file.substr(0, name_start));
  sibling += stem.substr(0, text::utf8_prefix_length(stem, room));
  sibling += '.';
  sibling += extension;
  return sibling;
}

std::string project_named_file(std::string_view folder, std::string_view project_name,
                               std::string_view extension) {
  return fs::join(folder, project_file_name(project_name, extension));
}

}  // namespace tallisk::store
