// The files named after a project, "{name}.{extension}" directly in a folder: the project file
// and the two exports. The name is the service's assessment title, so the rule lives here once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tallisk::store {

// The longest file name the file systems we write to take, in bytes.
inline constexpr std::size_t max_file_name_bytes = 255;

// The file name for a project's name: a "/" or a NUL, which would reach another folder or cut
// the name short, becomes "-", and a name too long for one file name with its extension is cut
// at a UTF-8 character boundary. The extension always follows, so no name gives "." or "..".
// Only the file is named so: the project keeps its name inside the file and on the page.
std::string project_file_name(std::string_view project_name, std::string_view extension);

// The folder joined with that file name.
std::string project_named_file(std::string_view folder, std::string_view project_name,
                               std::string_view extension);

}  // namespace tallisk::store
