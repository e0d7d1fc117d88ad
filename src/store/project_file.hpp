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

// Each save writes the whole file through a temporary file of its own (fs::replace_via_tmp); its
// outcome goes to the log and the notices, the success notice naming the file written.

// Writes the project over its own file at `path`. True when it was written.
bool save_project_file_at(const std::string& path, const ProjectFile& project, bool encrypt,
                          const Notices& notices);

// A new project's first write: a file of its own in the folder, under the first of its file-name
// choices (project_file_choice) that nothing stands at, so that no other project's file, no
// damaged file and nothing else there is ever written over; two programs saving into one folder
// never take the same name. The path written, or nothing when it failed.
std::optional<std::string> save_new_project_file(std::string_view folder,
                                                 const ProjectFile& project, bool encrypt,
                                                 const Notices& notices);

// Writes the project (the sample project when none is given) over the file its name gives in
// the folder: the start-up's sample project, which is the program's own.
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
// fills the memory. A failure is told as a "danger" notice naming the file and whether it could
// not be read, is not a project file or is damaged; the file is left as it was.
void open_project_file(std::string_view path, ProjectOpenView& view, const Notices& notices);

}  // namespace tallisk::store
