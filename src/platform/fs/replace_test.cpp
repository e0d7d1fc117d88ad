#include "platform/fs/replace.hpp"

#include "platform/fs/testing/modes.hpp"
#include "platform/fs/testing/temp_folder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tallisk::fs {
namespace {

std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string contents(const std::string& path) {
  auto read = read_file(path);
  return read ? std::string(read->begin(), read->end()) : "<unreadable>";
}

class ReplaceViaTmp : public ::testing::Test {
 protected:
  std::string path(std::string_view name) const { return (folder_ / name).string(); }

  // Every entry of the folder by name, with a regular file's contents.
  std::map<std::string, std::string> entries() const {
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      found[name] = entry.is_symlink()        ? "<link>"
                    : entry.is_regular_file() ? contents(entry.path().string())
                                              : "<other>";
    }
    return found;
  }

  testing::TempFolder temp_{"replace_test_"};
  const std::filesystem::path& folder_ = temp_.path();
};

TEST_F(ReplaceViaTmp, ReplacesTheTargetAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(write_file(path("a.bvp"), bytes("old"), Access::by_umask));
  ASSERT_TRUE(replace_via_tmp(path("a.bvp"), bytes("new")));
  EXPECT_EQ(entries(), (std::map<std::string, std::string>{{"a.bvp", "new"}}));
}

// Files at the names a write of the target could once have used, and another write's temporary
// file under way, are none of this write's: they stay as they are.
TEST_F(ReplaceViaTmp, NeverRemovesOrWritesAFileItDidNotCreate) {
  const std::map<std::string, std::string> others = {
      {"Notes.tmp", "the teacher's own notes"},
      {"Notes.bvp.tmp", "another program's"},
      {"Notes.bvp.tallisk-0123456789abcdef.tmp", "a project save under way"},
  };
  for (const auto& [name, text] : others)
    ASSERT_TRUE(write_file(path(name), bytes(text), Access::by_umask));
  ASSERT_TRUE(replace_via_tmp(path("Notes.json"), bytes("[]")));
  ASSERT_TRUE(create_via_tmp(path("Notes.csv"), bytes("Name")));
  std::map<std::string, std::string> expected = others;
  expected["Notes.json"] = "[]";
  expected["Notes.csv"] = "Name";
  EXPECT_EQ(entries(), expected);
}

TEST_F(ReplaceViaTmp, TheNewFileIsTheOwnersAloneWhateverWasThereBefore) {
  const testing::ScopedUmask permissive(0);
  ASSERT_TRUE(write_file(path("a.bvp"), bytes("old"), Access::by_umask));
  ASSERT_EQ(testing::mode_of(path("a.bvp")), 0666);
  ASSERT_TRUE(replace_via_tmp(path("a.bvp"), bytes("new")));
  EXPECT_EQ(testing::mode_of(path("a.bvp")), 0600);
  ASSERT_TRUE(replace_via_tmp(path("b.bvp"), bytes("new")));
  EXPECT_EQ(testing::mode_of(path("b.bvp")), 0600);
  ASSERT_TRUE(create_via_tmp(path("c.bvp"), bytes("new")));
  EXPECT_EQ(testing::mode_of(path("c.bvp")), 0600);
}

TEST_F(ReplaceViaTmp, FailedWriteReportsTheStageAndTouchesNothing) {
  auto result = replace_via_tmp(path("missing/a.bvp"), bytes("new"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().stage, ReplaceError::Stage::write);
  EXPECT_EQ(result.error().error.code, ENOENT);
}

TEST_F(ReplaceViaTmp, FailedRenameRemovesTheTemporaryFileAndKeepsTheTarget) {
  // A folder in the target's place cannot be replaced by a file.
  std::filesystem::create_directories(path("a.bvp"));
  auto result = replace_via_tmp(path("a.bvp"), bytes("new"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().stage, ReplaceError::Stage::rename);
  EXPECT_EQ(entries(), (std::map<std::string, std::string>{{"a.bvp", "<other>"}}));
}

// Whatever stands at the name, a file, a link going nowhere, a folder, stays as it was.
TEST_F(ReplaceViaTmp, CreatingTakesOnlyAFreeName) {
  ASSERT_TRUE(write_file(path("file.bvp"), bytes("theirs"), Access::by_umask));
  std::filesystem::create_symlink(path("nowhere"), path("link.bvp"));
  std::filesystem::create_directory(path("folder.bvp"));
  const std::map<std::string, std::string> before = entries();
  for (const auto& [name, _] : before) {
    SCOPED_TRACE(name);
    auto result = create_via_tmp(path(name), bytes("new"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().stage, ReplaceError::Stage::rename);
    EXPECT_EQ(result.error().error.code, EEXIST);
    EXPECT_EQ(entries(), before);
  }
  ASSERT_TRUE(create_via_tmp(path("free.bvp"), bytes("new")));
  EXPECT_EQ(contents(path("free.bvp")), "new");
}

// A file name at the longest: the temporary name is cut to fit, on a letter's boundary.
TEST_F(ReplaceViaTmp, ATargetOfTheLongestFileNameStillGetsATemporaryFile) {
  std::string name;
  while (name.size() < 251) name += "\xC3\xA9";  // 252 bytes of two-byte letters
  name.resize(250);
  name += ".bvp";
  ASSERT_TRUE(replace_via_tmp(path(name), bytes("new")));
  ASSERT_TRUE(create_via_tmp(path(std::string(251, 'x') + ".bvp"), bytes("new")));
  EXPECT_EQ(entries().size(), 2u);
}

TEST(OwnTmpName, TellsTheWritesTemporaryFilesFromOthers) {
  const std::pair<std::string_view, bool> cases[] = {
      {"Essay.bvp.tallisk-0123456789abcdef.tmp", true},
      {".tallisk-fedcba9876543210.tmp", true},
      {"Essay.tmp", false},
      {"Essay.bvp.tallisk-0123456789ABCDEF.tmp", false},
      {"Essay.bvp.tallisk-0123456789abcde.tmp", false},
      {"Essay.bvp.tallisk-0123456789abcdef.bvp", false},
      {"Essay.bvp.tmp", false},
  };
  for (const auto& [name, own] : cases) EXPECT_EQ(is_own_tmp_name(name), own) << name;
}

// Two programs writing into one folder at once: two files of one stem each keep their own
// bytes, and of two creations of one name exactly one takes it.
TEST_F(ReplaceViaTmp, TwoWritersOnOneFolderNeverMixTheirFiles) {
  constexpr int kRounds = 300;
  std::atomic<int> mixed = 0, failed = 0;
  auto writer = [&](std::string target, std::string text) {
    for (int round = 0; round < kRounds; ++round) {
      if (!replace_via_tmp(target, bytes(text))) ++failed;
      if (contents(target) != text) ++mixed;
    }
  };
  {
    std::jthread project(writer, path("Essay.bvp"), std::string(2000, 'p'));
    std::jthread json(writer, path("Essay.json"), std::string(3000, 'j'));
  }
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(failed, 0);

  for (int round = 0; round < kRounds; ++round) {
    const std::string target = path("new " + std::to_string(round) + ".bvp");
    std::atomic<int> taken = 0;
    {
      std::vector<std::jthread> writers;
      for (char who : {'a', 'b', 'c'}) {
        writers.emplace_back([&, who] {
          if (create_via_tmp(target, bytes(std::string(1000, who)))) ++taken;
        });
      }
    }
    ASSERT_EQ(taken, 1) << target;
  }
  for (const auto& [name, _] : entries()) EXPECT_FALSE(is_own_tmp_name(name)) << name;
}

}  // namespace
}  // namespace tallisk::fs
