#include "platform/fs/replace.hpp"

#include "platform/fs/testing/modes.hpp"
#include "platform/fs/testing/temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
  testing::TempFolder temp_{"replace_test_"};
  const std::filesystem::path& folder_ = temp_.path();
};

TEST_F(ReplaceViaTmp, ReplacesTheTargetAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(write_file(path("a.bvp"), bytes("old"), Access::by_umask));
  ASSERT_TRUE(replace_via_tmp(path("a.bvp"), bytes("new")));
  EXPECT_EQ(contents(path("a.bvp")), "new");
  EXPECT_FALSE(std::filesystem::exists(path("a.tmp")));
}

TEST_F(ReplaceViaTmp, TheNewFileIsTheOwnersAloneWhateverWasThereBefore) {
  const testing::ScopedUmask permissive(0);
  // A readable target, and a readable temporary file left behind by a crash.
  ASSERT_TRUE(write_file(path("a.bvp"), bytes("old"), Access::by_umask));
  ASSERT_TRUE(write_file(path("a.tmp"), bytes("stale"), Access::by_umask));
  ASSERT_EQ(testing::mode_of(path("a.bvp")), 0666);
  ASSERT_TRUE(replace_via_tmp(path("a.bvp"), bytes("new")));
  EXPECT_EQ(testing::mode_of(path("a.bvp")), 0600);
  ASSERT_TRUE(replace_via_tmp(path("b.bvp"), bytes("new")));
  EXPECT_EQ(testing::mode_of(path("b.bvp")), 0600);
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
  EXPECT_TRUE(std::filesystem::is_directory(path("a.bvp")));
  EXPECT_FALSE(std::filesystem::exists(path("a.tmp")));
}

}  // namespace
}  // namespace tallisk::fs
