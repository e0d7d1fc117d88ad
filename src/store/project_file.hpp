// Project files "{name}.bvp": pretty JSON, or that JSON gzip-compressed and sealed with FILE_KEY.
// The reader takes either form without being told which.
#pragma once

#include "model/records.hpp"
#include "model/route.hpp"
#include "store/notices.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tallisk::store {

// The most a project file, or the JSON inflated from one, may hold: 10,000 marked rows are
// about 9.5 MB of JSON, and a larger file is no project of ours.
inline constexpr std::size_t max_project_bytes = 64 * 1024 * 1024;

// Writes the project (the sample project when none is given) into the folder through its
// "tmp" sibling; the outcome goes to the log and the notices.
void save_project_file(std::string_view folder, std::optional<ProjectFile> project, bool encrypt,
                       const Notices& notices);

// What opening a project needs from the page it runs in.
class ProjectOpenView {
 public:
  virtual ~ProjectOpenView() = default;
  // The path of the project just opened, empty when the open failed (SigFileOpen).
  virtual void set_file_open(std::string path) = 0;
  virtual void navigate_to(Route route) = 0;
};

// Reads the file into APP_PROJECT, leaving it as it was on any failure, and always ends on the
// workspace page, which works on the opened project or, after a failure, on a new one. Only a
// regular file within max_project_bytes is read, so a FIFO or a device neither blocks the page nor
// fills the memory.
void open_project_file(std::string_view path, ProjectOpenView& view);

}  // namespace tallisk::store
