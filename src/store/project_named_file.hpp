// The files named after a project, "{name}.{extension}" directly in a folder: the project file
// and the two exports. The name is the service's assessment title, so the rule lives here once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tallisk::store {

// The longest file name the file systems we write to take, in bytes.
inline constexpr std::size_t max_file_name_bytes = 255;

// The stem a name with nothing visible in it (empty, or only blanks, controls and invisible
// marks) is saved under, so that its file is listed like any other.
inline constexpr std::string_view untitled_stem = "Untitled";

// The file name for a project's name: a name with nothing visible becomes "Untitled", a "/" or
// a NUL, which would reach another folder or cut the name short, becomes "-", and a name too
// long for one file name with its extension is cut at a UTF-8 character boundary. The extension
// always follows, so no name gives "." or "..". Only the file is named so: the project keeps
// its name inside the file and on the page.
std::string project_file_name(std::string_view project_name, std::string_view extension);

// The file names a new project may take, tried in turn until one is free: choice 0 is
// project_file_name, 1 adds the class title in brackets, 2 and on the choice's number after it:
// "Persuasive letter.bvp", "Persuasive letter (9E).bvp", "Persuasive letter (9E) 2.bvp". The
// number survives any cut, so every choice from 2 on is a name of its own.
std::string project_file_choice(std::string_view project_name, std::string_view class_name,
                                std::size_t choice, std::string_view extension);

// The file beside the project's file, named as it is with the extension in place of its own
// ("a/Essay (9E).bvp", "csv" gives "a/Essay (9E).csv"), its stem cut as project_file_name cuts
// when the extension is the longer one.
std::string project_sibling_file(std::string_view project_file, std::string_view extension);

// The folder joined with project_file_name.
std::string project_named_file(std::string_view folder, std::string_view project_name,
                               std::string_view extension);

}  // namespace tallisk::store
