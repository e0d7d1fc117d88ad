/*
 * Exercises the file layer declared in files.hpp against a fresh temporary folder per test: the
 * path text helpers first, then round trips, error codes, renames, folder creation, permission
 * modes, link refusal and opens that must not block. The FilesTest fixture roots every path in its
 * own TempFolder, so tests never see each other's files. Mode checks run under a ScopedUmask set
 * per case, so the same calls are compared across different masks.
 */
#include "platform/fs/files.hpp"

#include "platform/fs/testing/fifo.hpp"
#include "platform/fs/testing/modes.hpp"
#include "platform/fs/testing/temp_folder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace tallisk::fs {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::mode_of;
using testing::ScopedUmask;

// Copies the characters byte for byte with no terminator, so bytes_of("x") is a one-byte vector to
// compare against what was read.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(PathText, Join) {
  // Each row is folder, name, expected; the trailing-slash rows show that any number of trailing
  // '/' on the folder collapses to one, and the last row shows an absolute name discarding the
  // folder.
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {"", "name.bvp", "name.bvp"},
      {"/data", "name.bvp", "/data/name.bvp"},
      {"/data/", "name.bvp", "/data/name.bvp"},
      {"/data//", "name.bvp", "/data/name.bvp"},
      {"/", "name.bvp", "/name.bvp"},
      {"rel", "sub/name", "rel/sub/name"},
      {"/data", "/abs/name", "/abs/name"},
  };
  for (const auto& [folder, name, expected] : cases) {
    // The streamed text labels a failing row, since nothing else in the loop tells rows apart.
    EXPECT_EQ(join(folder, name), expected) << folder << " + " << name;
  }
}

TEST(PathText, FileName) {
  // Rows cover skipped trailing slashes and "." components, ".." and root-like paths giving empty,
  // a valid multi-byte name passing unchanged, and the last four rows, each holding a byte
  // sequence that is not valid UTF-8, giving empty.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/x/y.pdf", "y.pdf"},
      {"a/b/", "b"},
      {"a/b/.", "b"},
      {"a/b/./", "b"},
      {"a//b//", "b"},
      {"name", "name"},
      {"/top", "top"},
      {"a/..", ""},
      {"..", ""},
      {"/", ""},
      {".", ""},
      {"", ""},
      {"dir/\xc3\x9c"
       "bung.txt",
       "\xc3\x9c"
       "bung.txt"},
      {"dir/bad\xff.txt", ""},
      {"dir/overlong\xc0\xaf", ""},
      {"dir/surrogate\xed\xa0\x80", ""},
      {"dir/cut\xe2\x82", ""},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(file_name(path), expected) << path;
  }
}

TEST(PathText, Extension) {
  // Only the last dot counts ("c.bvp.bak" gives "bak"); a dot at position 0 gives no extension,
  // but "..bvp" has its last dot at position 1 and so yields "bvp"; a trailing dot yields the
  // empty text after it.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"essay.pdf", "pdf"}, {"Unit 1.2.bvp", "bvp"},
      {"c.bvp.bak", "bak"}, {".bvp", ""},
      {"..bvp", "bvp"},     {"none", ""},
      {"trailing.", ""},    {"", ""},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(extension(name), expected) << name;
  }
  // "a.BvP" matches because case is ignored; ".bvp" fails because it has no extension at all, and
  // "a.bvpx" because the whole extension must match, not a prefix.
  EXPECT_TRUE(extension_is("a.BvP", "bvp"));
  EXPECT_FALSE(extension_is(".bvp", "bvp"));
  EXPECT_FALSE(extension_is("a.bvpx", "bvp"));
}

TEST(IoErrorText, IsTheSystemTextWithTheNumber) {
  // The exact text is checked, so this depends on the C library's wording for these two codes.
  EXPECT_EQ(io_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(io_error_text(EACCES), "Permission denied (os error 13)");
}

// Each test gets its own TempFolder; root_ is copied in SetUp so path() can join names onto it.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = temp_.string(); }

  std::string path(std::string_view name) const { return join(root_, name); }

  testing::TempFolder temp_{"tallisk-fs-"};
  std::string root_;
};

TEST_F(FilesTest, WrittenBytesReadBack) {
  // 300000 bytes whose values vary with i, so a dropped or misplaced chunk would change the
  // contents compared below.
  Bytes large(300000);
  for (std::size_t i = 0; i < large.size(); ++i) {
    large[i] = static_cast<std::uint8_t>(i * 31 + i / 977);
  }
  int round = 0;
  // The empty vector checks that a zero-byte write still leaves a readable, empty file.
  for (const Bytes& contents : {Bytes{}, bytes_of("short"), large, bytes_of("shorter again")}) {
    SCOPED_TRACE(contents.size());
    // The same file each time: a shorter write must not leave the old tail behind.
    const auto written = write_file(path("data.bin"), contents, Access::by_umask);
    ASSERT_TRUE(written) << written.error().text;
    // create_synced refuses any existing path, so each round needs a fresh name: created0,
    // created1 and so on.
    const std::string created = path("created" + std::to_string(round++));
    ASSERT_TRUE(create_synced(created, contents, Access::by_umask));
    // Both writers' files are read back and must equal the input exactly.
    for (const std::string& file : {path("data.bin"), created}) {
      const auto read = read_file(file);
      ASSERT_TRUE(read) << read.error().text;
      EXPECT_EQ(*read, contents);
    }
  }
}

TEST_F(FilesTest, ReadingAMissingFileGivesEnoent) {
  const auto read = read_file(path("missing.bvp"));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, ENOENT);
  EXPECT_EQ(read.error().text, "No such file or directory (os error 2)");
}

TEST_F(FilesTest, ReadingAFolderFails) {
  // The temporary root is itself a folder; read_file reports EISDIR instead of returning anything.
  const auto read = read_file(root_);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, EISDIR);
}

TEST_F(FilesTest, WritingIntoAMissingFolderGivesItsErrno) {
  // Both writers must pass through the errno of creating inside a folder that does not exist, with
  // the same text io_error_text gives.
  const auto synced = create_synced(path("no/such/file"), bytes_of("x"), Access::owner_only);
  ASSERT_FALSE(synced);
  EXPECT_EQ(synced.error().code, ENOENT);
  EXPECT_EQ(synced.error().text, io_error_text(ENOENT));
  const auto plain = write_file(path("no/such/file"), bytes_of("x"), Access::by_umask);
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().code, ENOENT);
}

TEST_F(FilesTest, RenameReplacesTheTarget) {
  ASSERT_TRUE(create_synced(path("target"), bytes_of("old contents"), Access::owner_only));
  ASSERT_TRUE(create_synced(path("target.tmp"), bytes_of("new"), Access::owner_only));
  // The existing target is overwritten; afterwards the source name is gone and the target holds
  // the new bytes.
  ASSERT_TRUE(rename_replacing(path("target.tmp"), path("target")));
  EXPECT_EQ(*read_file(path("target")), bytes_of("new"));
  EXPECT_FALSE(std::filesystem::exists(path("target.tmp")));
}

// Whatever stands at the name stays, and so does the file that was to move there.
TEST_F(FilesTest, RenameNoReplaceTakesOnlyAFreeName) {
  ASSERT_TRUE(create_synced(path("taken"), bytes_of("theirs"), Access::owner_only));
  // A link to a name that does not exist must still count as taken.
  std::filesystem::create_symlink(path("nowhere"), path("dangling"));
  std::filesystem::create_directory(path("folder"));
  ASSERT_TRUE(create_synced(path("mine"), bytes_of("mine"), Access::owner_only));
  // Each occupied kind fails with EEXIST and leaves "mine" intact, so a failed attempt never
  // consumes the source.
  for (const char* standing : {"taken", "dangling", "folder"}) {
    SCOPED_TRACE(standing);
    const auto renamed = rename_no_replace(path("mine"), path(standing));
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().code, EEXIST);
    EXPECT_EQ(*read_file(path("mine")), bytes_of("mine"));
  }
  EXPECT_EQ(*read_file(path("taken")), bytes_of("theirs"));
  // The dangling link was not followed: nothing was created at its target.
  EXPECT_FALSE(std::filesystem::exists(path("nowhere")));
  EXPECT_TRUE(std::filesystem::is_empty(path("folder")));

  // With a free name the move succeeds and the source name disappears.
  ASSERT_TRUE(rename_no_replace(path("mine"), path("free")));
  EXPECT_EQ(*read_file(path("free")), bytes_of("mine"));
  EXPECT_FALSE(std::filesystem::exists(path("mine")));
}

TEST_F(FilesTest, RenamingAMissingFileGivesEnoent) {
  const auto renamed = rename_replacing(path("absent"), path("target"));
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().code, ENOENT);
}

TEST_F(FilesTest, RemoveQuietlyRemovesAndToleratesAbsence) {
  ASSERT_TRUE(write_file(path("gone"), bytes_of("x"), Access::by_umask));
  remove_quietly(path("gone"));
  EXPECT_FALSE(std::filesystem::exists(path("gone")));
  // A second call on the missing file must not fail the test; remove_quietly returns nothing to
  // check.
  remove_quietly(path("gone"));
}

TEST_F(FilesTest, CreateDirectoriesNestsAndAcceptsExistingFolders) {
  ASSERT_TRUE(create_directories(path("a/b/c"), Access::by_umask));
  EXPECT_TRUE(std::filesystem::is_directory(path("a/b/c")));
  EXPECT_TRUE(create_directories(path("a/b/c"), Access::by_umask));
  // Trailing and doubled slashes are accepted, and the doubled-slash path still creates the new
  // folder d beside c.
  EXPECT_TRUE(create_directories(path("a/b/"), Access::by_umask));
  EXPECT_TRUE(create_directories(path("a//b/d/"), Access::by_umask));
  EXPECT_TRUE(std::filesystem::is_directory(path("a/b/d")));
}

TEST_F(FilesTest, CreateDirectoriesRefusesAnExistingFile) {
  ASSERT_TRUE(write_file(path("plain"), bytes_of("x"), Access::by_umask));
  // A file at the path and a file as an intermediate component are both expected to fail with
  // EEXIST.
  for (const char* target : {"plain", "plain/inner"}) {
    SCOPED_TRACE(target);
    const auto created = create_directories(path(target), Access::by_umask);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().code, EEXIST);
  }
}

struct ModeCase {
  Access access;
  mode_t umask;
  int new_file;       // the mode of a file the write creates
  int existing_file;  // of one that write_file truncates, there with 0644
  int new_folder;
};

TEST_F(FilesTest, SecretsAreTheOwnersAloneAndDocumentsFollowTheUmask) {
  // Worked: by_umask under 022 gives a new file 0666 & ~022 = 0644 and a folder 0777 & ~022 =
  // 0755; owner_only gives 0600 and 0700 whatever the mask and also narrows an existing 0644 file
  // to 0600, while by_umask leaves it at 0644.
  const ModeCase cases[] = {
      {Access::owner_only, 0, 0600, 0600, 0700},
      {Access::owner_only, 022, 0600, 0600, 0700},
      {Access::by_umask, 0, 0666, 0644, 0777},
      {Access::by_umask, 022, 0644, 0644, 0755},
  };
  int round = 0;
  for (const ModeCase& c : cases) {
    const std::string name = std::to_string(round++);
    SCOPED_TRACE("case " + name);
    // The mask applies to everything created in this iteration.
    const ScopedUmask mask(c.umask);
    ASSERT_TRUE(write_file(path(name + ".new"), bytes_of("x"), c.access));
    EXPECT_EQ(mode_of(path(name + ".new")), c.new_file);
    ASSERT_TRUE(create_synced(path(name + ".created"), bytes_of("x"), c.access));
    EXPECT_EQ(mode_of(path(name + ".created")), c.new_file);
    // The .old file is made, pinned at 0644 whatever the mask, then rewritten with c.access to see
    // whether an existing file's mode changes.
    ASSERT_TRUE(write_file(path(name + ".old"), bytes_of("x"), Access::by_umask));
    ASSERT_EQ(::chmod(path(name + ".old").c_str(), 0644), 0);
    ASSERT_TRUE(write_file(path(name + ".old"), bytes_of("y"), c.access));
    EXPECT_EQ(mode_of(path(name + ".old")), c.existing_file);
    EXPECT_EQ(*read_file(path(name + ".old")), bytes_of("y"));

    // Every folder the call creates gets the mode; one that was there keeps its own.
    ASSERT_EQ(::mkdir(path(name + "-kept").c_str(), 0755), 0);
    // mkdir's mode is narrowed by the umask, so chmod pins the pre-existing folder at 0755 for
    // every case.
    ASSERT_EQ(::chmod(path(name + "-kept").c_str(), 0755), 0);
    ASSERT_TRUE(create_directories(path(name + "-kept/a/b"), c.access));
    EXPECT_EQ(mode_of(path(name + "-kept")), 0755);
    EXPECT_EQ(mode_of(path(name + "-kept/a")), c.new_folder);
    EXPECT_EQ(mode_of(path(name + "-kept/a/b")), c.new_folder);
  }
}

// Neither writer goes through a link, and creating refuses whatever is already there.
TEST_F(FilesTest, WritesNeverGoThroughALinkOrOntoAnExistingFile) {
  // victim is a real file pinned at 0644; link points at it and dangling points at a name that
  // never exists.
  ASSERT_TRUE(write_file(path("victim"), bytes_of("victim"), Access::by_umask));
  ASSERT_EQ(::chmod(path("victim").c_str(), 0644), 0);
  std::filesystem::create_symlink(path("victim"), path("link"));
  std::filesystem::create_symlink(path("nowhere"), path("dangling"));
  struct Case {
    std::string name;
    bool create;
    int code;
  };
  // write_file refuses a link with ELOOP whether or not its target exists; create_synced reports
  // EEXIST for anything at the path, both links and the real file.
  const Case cases[] = {
      {"link", false, ELOOP},     {"dangling", false, ELOOP}, {"link", true, EEXIST},
      {"dangling", true, EEXIST}, {"victim", true, EEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.create ? " created" : " written"));
    const auto written = c.create ? create_synced(path(c.name), bytes_of("new"), Access::owner_only)
                                  : write_file(path(c.name), bytes_of("new"), Access::owner_only);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, c.code);
    // ELOOP refusals carry their own text, not the system's; EEXIST carries io_error_text's.
    EXPECT_EQ(written.error().text,
              c.code == ELOOP ? "the path is a symbolic link" : io_error_text(EEXIST));
  }
  // The victim keeps its bytes and its 0644 mode and the dangling link's target was never made, so
  // no call wrote through a link.
  EXPECT_EQ(*read_file(path("victim")), bytes_of("victim"));
  EXPECT_EQ(mode_of(path("victim")), 0644);
  EXPECT_FALSE(std::filesystem::exists(path("nowhere")));
}

// Only a regular file within the limit is opened, and nothing makes the open wait.
TEST_F(FilesTest, OpenRegularRefusesEverythingElseWithoutBlocking) {
  ASSERT_TRUE(write_file(path("file"), bytes_of("12345"), Access::by_umask));
  std::filesystem::create_symlink(path("file"), path("link"));
  // Opening a FIFO for reading can block until a writer appears; the case expects an immediate
  // refusal instead.
  const testing::OneShotFifo fifo(path("fifo"));
  ASSERT_TRUE(fifo.made());
  struct Case {
    std::string path;
    Links links;
    std::uint64_t max_bytes;
    std::optional<std::string> refusal;  // none: opened
  };
  // 5 is the file's exact size, so the limit is inclusive: 5 opens it, 4 gives "larger than 4
  // bytes"; the FIFO, a device and a folder share "not a regular file".
  const Case cases[] = {
      {path("file"), Links::refuse, 5, std::nullopt},
      {path("link"), Links::follow, 5, std::nullopt},
      {path("link"), Links::refuse, 5, "the path is a symbolic link"},
      {path("file"), Links::refuse, 4, "larger than 4 bytes"},
      {path("fifo"), Links::follow, 5, "not a regular file"},
      {"/dev/zero", Links::follow, 5, "not a regular file"},
      {root_, Links::follow, 5, "not a regular file"},
      {path("missing"), Links::follow, 5, io_error_text(ENOENT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto opened = open_regular(c.path, c.links, c.max_bytes);
    if (!c.refusal) {
      ASSERT_TRUE(opened) << opened.error().error.text;
      // The followed link also reports 5, the size of its target.
      EXPECT_EQ(opened->size, 5u);
      continue;
    }
    ASSERT_FALSE(opened);
    // Every refusal in the table, the ENOENT one included, is of the open stage, not the metadata
    // stage.
    EXPECT_EQ(opened.error().stage, OpenError::Stage::open);
    EXPECT_EQ(opened.error().error.text, *c.refusal);
    const auto read = read_regular_file(c.path, static_cast<std::size_t>(c.max_bytes));
    // read_regular_file always follows links, so rows with Links::refuse are skipped: it would
    // read through the link instead of refusing.
    if (c.links == Links::follow) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().text, *c.refusal);
    }
  }
  // Through the link the whole five bytes are read.
  EXPECT_EQ(*read_regular_file(path("link"), 5), bytes_of("12345"));
}

}  // namespace
}  // namespace tallisk::fs
