/*
 * Tests the folder-selection tab, TabSelectFolder, by rendering it in a test page with the folder
 * picker replaced by a fake. SetUp fills a temporary folder with two plain files, a subfolder
 * holding a third file, a file link, a folder link and a name that is not UTF-8. The tests then
 * check what the input shows and which names appear in the ul list and the pre line after a pick,
 * a cancel, or a folder that cannot be listed.
 */
#include "view/select_folder.hpp"

#include "platform/fs/pickers.hpp"
#include "platform/fs/testing/temp_folder.hpp"
#include "platform/ui/testing/provided.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tallisk {
namespace {

using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class SelectFolderPage : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder / "sub");
    std::ofstream(folder / "essay.docx") << "x";
    std::ofstream(folder / "notes.txt") << "x";
    std::ofstream(folder / "sub" / "deeper.pdf") << "x";
    // The two links and the nested file are what the first test expects to be left out, so only
    // essay.docx and notes.txt are listed.
    std::filesystem::create_symlink(folder / "notes.txt", folder / "link.txt");
    std::filesystem::create_directory_symlink(folder / "sub", folder / "link_dir");
    // A name that is not valid UTF-8 is left out.
    std::ofstream(folder / "bad\xff.txt") << "x";
    // Each click on Select Folder reaches this fake, which keeps the request and returns answer as
    // it stands at that moment, so a test can change answer between clicks.
    fakes.provide(fs::Pickers{.folder = [this](fs::FolderPickRequest request)
                                  -> asio::awaitable<std::optional<std::string>> {
      requests.push_back(std::move(request));
      co_return answer;
    }});
  }

  std::vector<std::string> listed(ui::testing::TestPage& page) {
    std::vector<std::string> names;
    for (const auto* item : page.dom().find_all("ul li")) names.push_back(item->text_content());
    return names;
  }

  ::tallisk::fs::testing::TempFolder temp{"select_folder_test-"};
  // folder refers into temp, so temp must be declared before it: members are initialised in
  // declaration order.
  const std::filesystem::path& folder = temp.path();
  std::optional<std::string> answer;
  std::vector<fs::FolderPickRequest> requests;
  ui::testing::Provided fakes;
};

TEST_F(SelectFolderPage, ListsOnlyThePlainFilesOfTheChosenFolder) {
  answer = folder.string();
  ui::testing::TestPage page(fakes.around(TabSelectFolder));
  EXPECT_EQ(page.value("input"), "");
  page.click("button:text(Select Folder)");

  ASSERT_EQ(requests.size(), 1U);
  // The picker is asked to open at the process's current working directory.
  EXPECT_EQ(requests[0].start_folder, std::filesystem::current_path().string());
  EXPECT_EQ(page.value("input"), folder.string());
  const std::vector<std::string> names = listed(page);
  EXPECT_THAT(names, UnorderedElementsAre("essay.docx", "notes.txt"));
  // The pre line joins the listed names with ", " in the same order as the list items, whatever
  // order the listing produced.
  EXPECT_EQ(page.text("pre"), names[0] + ", " + names[1]);
}

TEST_F(SelectFolderPage, CancelShowsNoFolderAndClearsTheList) {
  answer = folder.string();
  ui::testing::TestPage page(fakes.around(TabSelectFolder));
  page.click("button:text(Select Folder)");
  answer = std::nullopt;
  page.click("button:text(Select Folder)");
  EXPECT_EQ(page.value("input"), "No folder selected");
  EXPECT_THAT(listed(page), IsEmpty());
  EXPECT_EQ(page.text("pre"), "");
}

TEST_F(SelectFolderPage, AFolderThatCannotBeListedGivesNoFiles) {
  answer = (folder / "gone").string();
  ui::testing::TestPage page(fakes.around(TabSelectFolder));
  page.click("button:text(Select Folder)");
  EXPECT_EQ(page.value("input"), (folder / "gone").string());
  EXPECT_THAT(listed(page), IsEmpty());
  // A path to a regular file instead of a folder also yields an empty list.
  EXPECT_THAT(plain_file_names((folder / "essay.docx").string()), IsEmpty());
}

}  // namespace
}  // namespace tallisk
