// The files that the save loop keeps rewriting, each through the program's own store call, and
// the content every numbered version of them has. The loop and the test that kills it share
// this, so the test knows what each version must look like on disk.
#pragma once

#include "model/records.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tallisk::crash {

// A project of a few hundred marked rows, so that one save takes milliseconds. Versions differ
// in `created_at` and in the first row's name; odd versions have more rows than even ones, so
// the file grows and shrinks in turn.
ProjectFile project_version(std::uint64_t version);
// Settings with a key, an e-mail address and a folder whose lengths change with the version.
AppConfig settings_version(std::uint64_t version);

// The export documents of a version's rows, as the toolbar builds them.
std::string export_json_version(std::uint64_t version);
std::string export_csv_version(std::uint64_t version);

// Every file is written to a temporary file of that write's own and renamed; the exports lie
// beside the project file and are named after it.
struct Subject {
  std::string_view what;  // its name in the loop's lines
  std::string (*path)(const std::string& folder);
  // Writes the version as the program does; false when the program would report a failure.
  bool (*save)(const std::string& folder, std::uint64_t version);
};

// The files of one kind of save, in the order the loop writes them: "project" (the toolbar's
// encrypted save on odd versions, the reference's plain save on even ones), "settings", or
// "exports" (the JSON export, then the CSV export). Empty for an unknown kind.
std::span<const Subject> subjects_of(std::string_view kind);

}  // namespace tallisk::crash
