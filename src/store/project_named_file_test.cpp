/*
 * Checks project_file_choice against a table of titles, class titles and choice numbers, and
 * project_sibling_file against paths with their expected siblings. The cases cover blank and
 * invisible names, slashes, extensions in odd places and cuts at the length limit.
 */
#include "store/project_named_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tallisk::store {
namespace {

// One table row: label names the row in failure output, and file_name is the exact expected
// result.
struct Choice {
  std::string label;
  std::string project, class_name;
  std::size_t choice;
  std::string file_name;
};

// A file name for every name, visible in the project list, and from the second choice on one
// of the choice's own.
TEST(ProjectFileChoice, GivesEachChoiceItsNameAndEveryNameAVisibleOne) {
  // 300 bytes is past the limit. With " 3" and ".bvp" taking 6 bytes, 249 are left, so the class
  // title is cut away while the number stays.
  const std::string long_title(300, 'x');
  const Choice cases[] = {
      {"the title alone", "Persuasive letter", "9E", 0, "Persuasive letter.bvp"},
      {"the class after it", "Persuasive letter", "9E", 1, "Persuasive letter (9E).bvp"},
      {"then a number", "Persuasive letter", "9E", 2, "Persuasive letter (9E) 2.bvp"},
      {"a larger number", "Persuasive letter", "9E", 12, "Persuasive letter (9E) 12.bvp"},
      {"a class with a slash", "Essay", "Year 9/10", 1, "Essay (Year 9-10).bvp"},
      {"a class with nothing visible", "Essay", " \t", 2, "Essay 2.bvp"},
      {"an empty title", "", "9E", 0, "Untitled.bvp"},
      {"an empty title's next choice", "", "9E", 1, "Untitled (9E).bvp"},
      {"blanks and controls", " \t\r\n\x7f", "", 0, "Untitled.bvp"},
      {"invisible marks", "\u200b\u2060\ufeff\u00a0\u3000", "", 0, "Untitled.bvp"},
      {"a NUL alone", std::string(1, '\0'), "", 0, "Untitled.bvp"},
      {"a dash is visible", "-", "", 0, "-.bvp"},
      {"a long title keeps its number", long_title, "9E", 3, std::string(249, 'x') + " 3.bvp"},
  };
  // Every row uses the extension "bvp", and a failing row prints its label.
  for (const Choice& c : cases) {
    EXPECT_EQ(project_file_choice(c.project, c.class_name, c.choice, "bvp"), c.file_name)
        << c.label;
  }
  EXPECT_EQ(project_file_name("", "json"), "Untitled.json");
}

TEST(ProjectSiblingFile, IsNamedAsTheProjectsFileWithinOneFileName) {
  // In the last case, 251 x's plus ".bvp" make exactly 255 bytes, but ".json" needs 5, so the stem
  // is cut to 250.
  const std::pair<std::string, std::string> cases[] = {
      {"/p/Essay (9E) 2.bvp", "/p/Essay (9E) 2.json"},
      {"/p/Old title.BVP", "/p/Old title.json"},
      {"/p.d/Copied", "/p.d/Copied.json"},
      {"Unit 1.2.bvp", "Unit 1.2.json"},
      {"/p/.bvp", "/p/.bvp.json"},
      {"/p/" + std::string(251, 'x') + ".bvp", "/p/" + std::string(250, 'x') + ".json"},
  };
  for (const auto& [project_file, sibling] : cases)
    EXPECT_EQ(project_sibling_file(project_file, "json"), sibling) << project_file;
}

}  // namespace
}  // namespace tallisk::store
