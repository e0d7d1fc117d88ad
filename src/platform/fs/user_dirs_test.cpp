/*
 * Checks the folder rule case by case on given values, with each of the three sources in turn
 * absent, empty or relative. It then checks once against the process's own environment, where only
 * the trailing folders can be known in advance.
 */
#include "platform/fs/user_dirs.hpp"

#include <gtest/gtest.h>

namespace tallisk::fs {
namespace {

struct FolderCase {
  const char* xdg;
  const char* home;
  const char* passwd;
  const char* folder;  // null: the error
};

TEST(UserDataFolder, FollowsTheBaseDirectoryRules) {
  // The last two rows reach the error: one has no value at all, and the other has a relative XDG
  // value beside empty homes, which count as unset.
  const FolderCase cases[] = {
      {"/x/data", "/home/a", "/home/p", "/x/data/brisvel/Tallisk/data"},
      {nullptr, "/home/a", "/home/p", "/home/a/.local/share/brisvel/Tallisk/data"},
      {"", "/home/a", "/home/p", "/home/a/.local/share/brisvel/Tallisk/data"},
      // A relative XDG value is not valid and is ignored.
      {"rel/data", "/home/a", "/home/p", "/home/a/.local/share/brisvel/Tallisk/data"},
      {nullptr, nullptr, "/home/p", "/home/p/.local/share/brisvel/Tallisk/data"},
      {nullptr, "", "/home/p", "/home/p/.local/share/brisvel/Tallisk/data"},
      {"/x", nullptr, nullptr, "/x/brisvel/Tallisk/data"},
      {nullptr, nullptr, nullptr, nullptr},
      {"relative", "", "", nullptr},
  };
  for (const FolderCase& c : cases) {
    auto folder = user_data_folder_from(c.xdg, c.home, c.passwd);
    if (c.folder == nullptr) {
      ASSERT_FALSE(folder);
      EXPECT_EQ(folder.error(), "Unable to determine project directories");
    } else {
      ASSERT_TRUE(folder) << folder.error();
      EXPECT_EQ(folder->string(), c.folder);
    }
  }
}

// Depends on the environment the tests run in, so it asserts only an absolute path ending in the
// two fixed folders.
TEST(UserDataFolder, TheProcessFolderEndsInData) {
  auto folder = user_data_folder();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_TRUE(folder->is_absolute());
  EXPECT_EQ(folder->filename(), "data");
  EXPECT_EQ(folder->parent_path().filename(), "Tallisk");
}

}  // namespace
}  // namespace tallisk::fs
