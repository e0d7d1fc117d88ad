// The files named after a project, "{name}.{extension}" directly in a folder: the project file
// and the two exports. The name is the service's assessment title, so the rule lives here once.
#pragma once

#include "platform/fs/files.hpp"
#include "platform/result.hpp"

#include <string>
#include <string_view>

namespace tallisk::store {

// The file's path; a name holding a slash or a NUL, which would reach another folder or be cut
// short, names no file and gives the error to report as the write's failure.
Result<std::string, fs::IoError> project_named_file(std::string_view folder,
                                                    std::string_view project_name,
                                                    std::string_view extension);

}  // namespace tallisk::store
