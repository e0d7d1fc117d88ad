#include "store/project_named_file.hpp"

#include <cerrno>

namespace tallisk::store {

Result<std::string, fs::IoError> project_named_file(std::string_view folder,
                                                    std::string_view project_name,
                                                    std::string_view extension) {
  if (project_name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    return fail(fs::IoError{EINVAL, "the project name holds a slash or a NUL character"});
  }
  std::string name(project_name);
  name += '.';
  name += extension;
  return fs::join(folder, name);
}

}  // namespace tallisk::store
