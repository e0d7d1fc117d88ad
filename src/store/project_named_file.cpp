#include "store/project_named_file.hpp"

#include "platform/fs/files.hpp"

#include <algorithm>

namespace tallisk::store {
namespace {

bool continues_a_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string project_file_name(std::string_view project_name, std::string_view extension) {
  const std::size_t room =
      max_file_name_bytes - std::min(max_file_name_bytes, extension.size() + 1);
  std::size_t kept = std::min(project_name.size(), room);
  while (kept > 0 && kept < project_name.size() && continues_a_character(project_name[kept])) {
    --kept;
  }
  std::string name(project_name.substr(0, kept));
  std::ranges::replace(name, '/', '-');
  std::ranges::replace(name, '\0', '-');
  name += '.';
  name += extension;
  return name;
}

std::string project_named_file(std::string_view folder, std::string_view project_name,
                               std::string_view extension) {
  return fs::join(folder, project_file_name(project_name, extension));
}

}  // namespace tallisk::store
