/*
 * Checks walk_documents against real folders built under a temporary root. Each test makes files
 * of chosen names and sizes with file(), walks a folder, and compares the row paths and the two
 * kinds of lines, which paths_of and texts_of pull out. TearDown gives the owner full rights again
 * on every folder, so the temporary folder can still be removed after the permission test. When
 * the process runs as root, the permission test runs the walk in a forked child with lowered ids
 * and reads the result back through a pipe.
 */
#include "store/document_walk.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include "platform/fs/testing/temp_folder.hpp"
#include "platform/text/testing/control_texts.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tallisk::store {
namespace {

namespace stdfs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Keeps the rows' order, so ElementsAre checks walk order while UnorderedElementsAre ignores it.
std::vector<std::string> paths_of(const DocumentWalk& walk) {
  std::vector<std::string> paths;
  for (const ProjectEntries& row : walk.rows) paths.push_back(row.path);
  return paths;
}

// Passing true picks the error-stream lines and false the ordinary ones, each kept in the order
// the walk produced them.
std::vector<std::string> texts_of(const DocumentWalk& walk, bool to_err) {
  std::vector<std::string> texts;
  for (const WalkLine& line : walk.lines) {
    if (line.to_err == to_err) texts.push_back(line.text);
  }
  return texts;
}

class DocumentWalkTest : public ::testing::Test {
 protected:
  // Folders a test left unreadable are opened again, so that the folder can be removed.
  void TearDown() override {
    // Every error is ignored here: a folder that was never made unreadable, or one already gone,
    // leaves nothing to restore.
    std::error_code ignored;
    for (const auto& entry : stdfs::recursive_directory_iterator(root, ignored)) {
      if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
        stdfs::permissions(entry.path(), stdfs::perms::owner_all, ignored);
      }
    }
  }

  // Parent folders are made as needed, then one byte is written and the file resized, so any size
  // can be set exactly, for example max_document_bytes + 1. The path is returned in the same form
  // the walker stores for a valid UTF-8 name.
  std::string file(const std::string& relative, std::uintmax_t size = 1) {
    const stdfs::path path = root / relative;
    stdfs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
    stdfs::resize_file(path, size);
    return path.string();
  }

  // root is a reference into temp, so it must stay declared after temp to be initialised from it.
  fs::testing::TempFolder temp{"document_walk_test-"};
  const stdfs::path& root = temp.path();
};

// The left-out names cover near extensions (jpeg, pdfx), no extension, a name that is only an
// extension, a double extension and a trailing dot; none of them may produce a row or any line.
TEST_F(DocumentWalkTest, TakesTheFiveExtensionsInAnyCaseAndSkipsTheRestSilently) {
  const std::string taken[] = {file("a.PDF"), file("b.Docx"), file("c.txt"), file("d.png"),
                               file("e.JpG")};
  for (const char* skipped : {"f.jpeg", "g.doc", "noext", ".pdf", "h.pdf.bak", "i.", "j.pdfx"})
    file(skipped);

  const DocumentWalk walk = walk_documents(root.string(), {});
  EXPECT_THAT(paths_of(walk),
              UnorderedElementsAre(taken[0], taken[1], taken[2], taken[3], taken[4]));
  EXPECT_THAT(texts_of(walk, false),
              UnorderedElementsAre("File picked a.PDF", "File picked b.Docx", "File picked c.txt",
                                   "File picked d.png", "File picked e.JpG"));
  EXPECT_THAT(texts_of(walk, true), IsEmpty());
}

// A file of exactly max_document_bytes is taken and one byte more is refused. The refusal is an
// ordinary line, not an error, and it names the full path rather than the file name.
TEST_F(DocumentWalkTest, TheSizeLimitIsInclusiveAndTheLargerFileIsNamedInALine) {
  const std::string at_limit = file("limit.pdf", max_document_bytes);
  const std::string over = file("over.pdf", max_document_bytes + 1);

  const DocumentWalk walk = walk_documents(root.string(), {});
  EXPECT_THAT(paths_of(walk), ElementsAre(at_limit));
  EXPECT_THAT(
      texts_of(walk, false),
      UnorderedElementsAre("File picked limit.pdf", "Skipped file (too large > 20MB): " + over));
}

TEST_F(DocumentWalkTest, KnownFileNamesAreSkippedWhateverTheirFolderButLongerNamesAreNot) {
  const std::string in_a = file("a/report.pdf");
  const std::string in_b = file("b/report.pdf");
  const std::string other = file("essay.txt");

  // Within one walk both copies are new.
  const DocumentWalk first = walk_documents(root.string(), {});
  EXPECT_THAT(paths_of(first), UnorderedElementsAre(in_a, in_b, other));

  // Picked again: nothing is new.
  const DocumentWalk again = walk_documents(root.string(), paths_of(first));
  EXPECT_THAT(again.rows, IsEmpty());
  EXPECT_THAT(again.lines, IsEmpty());

  struct Case {
    std::string known;
    bool reports_taken;
  };
  // Each case walks with one known path and expects the two report.pdf copies to be either both
  // taken or both skipped, while essay.txt is always taken. A file is hidden only when the whole
  // last component matches, case included, also after a Windows backslash.
  const Case cases[] = {
      {"/elsewhere/myreport.pdf", true},  // a longer name that merely ends the same way
      {"/elsewhere/report.pdf", false},
      {"C:\\Marking\\report.pdf", false},  // a row from a project made on Windows
      {"report.pdf", false},
      {"/elsewhere/Report.pdf", true},  // case counts
  };
  for (const Case& c : cases) {
    const DocumentWalk walk = walk_documents(root.string(), {c.known});
    const auto paths = paths_of(walk);
    EXPECT_EQ(std::ranges::count(paths, in_a) + std::ranges::count(paths, in_b),
              c.reports_taken ? 2 : 0)
        << c.known;
    EXPECT_EQ(std::ranges::count(paths, other), 1) << c.known;
  }
}

// The backslash sits before, inside and after the base name, and once in a folder name. The second
// walk still skips each file because its full path from the first walk is among the known paths.
TEST_F(DocumentWalkTest, TheSameFolderPickedTwiceAddsNoRowsWhateverItsNamesHold) {
  // A backslash is an ordinary character in a name here.
  const char* cases[] = {"plain.pdf", "a\\b.pdf", "\\lead.pdf", "trail\\.docx",
                         "in\\folder/essay.txt"};
  for (const char* name : cases) {
    SCOPED_TRACE(name);
    file(std::string("picked/") + name);
    const DocumentWalk first = walk_documents((root / "picked").string(), {});
    ASSERT_EQ(first.rows.size(), 1U);

    const DocumentWalk again = walk_documents((root / "picked").string(), paths_of(first));
    EXPECT_THAT(again.rows, IsEmpty());
    EXPECT_THAT(again.lines, IsEmpty());
    // Removed after each case so that the next first walk finds exactly one file.
    stdfs::remove_all(root / "picked");
  }
}

// A link to a file, a link to a folder outside, and a link back to the picked folder itself. Only
// the real file becomes a row, so links are neither taken nor followed, and the walk cannot loop.
TEST_F(DocumentWalkTest, LinksAreNeitherTakenNorEntered) {
  const stdfs::path outside = root / "outside";
  stdfs::create_directories(outside);
  std::ofstream(outside / "linked.pdf") << "x";
  stdfs::create_directories(root / "picked");
  const std::string real = file("picked/real.pdf");
  stdfs::create_symlink(outside / "linked.pdf", root / "picked" / "file_link.pdf");
  stdfs::create_directory_symlink(outside, root / "picked" / "folder_link");
  stdfs::create_directory_symlink(root / "picked", root / "picked" / "loop");

  const DocumentWalk walk = walk_documents((root / "picked").string(), {});
  EXPECT_THAT(paths_of(walk), ElementsAre(real));
}

TEST_F(DocumentWalkTest, WalksDepthFirstInTheListingOrder) {
  for (const char* name :
       {"top/inner/deep/1.pdf", "top/inner/2.pdf", "top/3.pdf", "top/next/4.pdf", "5.pdf"}) {
    file(name);
  }
  // The expected order comes from recursive_directory_iterator over the same root, so the test
  // holds in whatever order the file system lists entries. It passes only if a subfolder's files
  // come before its later siblings.
  std::vector<std::string> listed;
  for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) listed.push_back(entry.path().string());
  }
  EXPECT_EQ(paths_of(walk_documents(root.string(), {})), listed);
}

TEST_F(DocumentWalkTest, NewRowsAreMarkedNewWithFreshPrefixedIdsAndNothingElse) {
  file("essay.pdf");
  file("notes.txt");

  const DocumentWalk walk = walk_documents(root.string(), {});
  ASSERT_EQ(walk.rows.size(), 2U);
  for (const ProjectEntries& row : walk.rows) {
    EXPECT_THAT(row.id, ::testing::MatchesRegex("ATT_[0-9a-f]{32}"));
    EXPECT_THAT(row.sid, ::testing::MatchesRegex("SUB_[0-9a-f]{32}"));
    // The hex parts differ, so id and sid are drawn separately, not from one shared value.
    EXPECT_NE(row.id.substr(4), row.sid.substr(4));
    // Starting from a default ProjectEntries and copying only four fields makes the equality fail
    // if the walk set any other field.
    ProjectEntries expected;
    expected.id = row.id;
    expected.sid = row.sid;
    expected.is_new = true;
    expected.path = row.path;
    EXPECT_EQ(row, expected);
  }
}

TEST_F(DocumentWalkTest, APathThatIsNotUtf8IsLeftOutWithALineThatNamesIt) {
  struct Case {
    std::string relative;
    std::string shown;  // with U+FFFD for each byte that is not UTF-8
  };
  // The bad byte appears in the file name, in a folder name, and as an incomplete multi-byte
  // sequence in a deeper folder.
  const Case cases[] = {
      {"bad\xff.pdf", "bad\uFFFD.pdf"},
      {"caf\xe9/essay.pdf", "caf\uFFFD/essay.pdf"},
      {"ok/deeper\xc3(/report.docx", "ok/deeper\uFFFD(/report.docx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const std::string beside = file("picked/essay.txt");
    file("picked/" + c.relative);
    const std::string shown = (root / "picked" / c.shown).string();
    // Picked again, too, and with a row from before that holds the lossy path.
    for (const std::vector<std::string>& known : {std::vector<std::string>{}, {shown}}) {
      const DocumentWalk walk = walk_documents((root / "picked").string(), known);
      EXPECT_THAT(paths_of(walk), ElementsAre(beside));
      EXPECT_THAT(texts_of(walk, true),
                  ElementsAre("Skipped file (path is not valid UTF-8): " + shown));
    }
    stdfs::remove_all(root / "picked");
  }
}

// A name may hold any byte but "/" and NUL: the lines show its control characters as escapes, so
// that a terminal prints them instead of obeying them, while the row keeps the path as it is.
TEST_F(DocumentWalkTest, TheLinesShowControlCharactersInNamesAsEscapes) {
  // Each control text names both a folder and two files in it, one taken and one too large. The
  // picked line escapes only the file name, the size line escapes the whole path, and the row
  // keeps the raw bytes.
  for (const text::testing::ControlText& c : text::testing::control_texts) {
    SCOPED_TRACE(c.what);
    const std::string name(c.text);
    const std::string shown(c.shown);
    const std::string taken = file(name + "/" + name + ".pdf");
    file(name + "/" + name + "-big.pdf", max_document_bytes + 1);

    const DocumentWalk walk = walk_documents(root.string(), {});
    EXPECT_THAT(paths_of(walk), ElementsAre(taken));
    EXPECT_THAT(texts_of(walk, false),
                UnorderedElementsAre("File picked " + shown + ".pdf",
                                     "Skipped file (too large > 20MB): " +
                                         (root / shown / (shown + "-big.pdf")).string()));
    stdfs::remove_all(root / name);
  }
}

TEST_F(DocumentWalkTest, AFolderThatCannotBeListedGivesNothing) {
  // The top listing fails here, so the stack starts empty: a missing folder gives no lines, and a
  // plain file given as the folder gives no rows.
  EXPECT_THAT(walk_documents((root / "missing").string(), {}).lines, IsEmpty());
  EXPECT_THAT(walk_documents(file("plain.pdf"), {}).rows, IsEmpty());
}

// Runs the walk as a user without special rights (root reads every folder), and returns the
// row paths, then the standard-error lines, one per line.
std::string walked_without_rights(const std::string& folder) {
  // The rows and then the error lines are turned into text, so the result can cross the pipe from
  // a child process.
  const auto summary = [&] {
    const DocumentWalk walk = walk_documents(folder, {});
    std::string text;
    for (const std::string& path : paths_of(walk)) text += "row " + path + "\n";
    for (const std::string& line : texts_of(walk, true)) text += "err " + line + "\n";
    return text;
  };
  // A non-root process is already bound by permission bits, so the walk runs in place.
  if (::geteuid() != 0) return summary();
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    // The group is dropped before the user, because after setuid the process could no longer
    // change its group. Exit code 2 or 3 marks a failed drop or a short write.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const std::string text = summary();
    const bool written =
        ::write(pipe_ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(written ? 0 : 3);
  }
  ::close(pipe_ends[1]);
  // The parent's write end is closed above, so read returns 0 once the child exits, and the loop
  // ends.
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A failed child gives a fixed string that can never equal the expected summary, so the test
  // fails instead of comparing empty output.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return text;
}

TEST_F(DocumentWalkTest, UnreadableFoldersAreSkippedSilentlyAndUnreadableMetadataIsReported) {
  // Lets the lowered user enter root itself, whatever mode the temporary folder was created with.
  stdfs::permissions(root, stdfs::perms::all);
  const std::string readable = file("open/essay.pdf");
  file("closed/hidden.pdf");
  const std::string listed_only = file("listed/only.pdf");
  // With no rights at all, closed cannot be listed, so hidden.pdf yields neither a row nor a line.
  stdfs::permissions(root / "closed", stdfs::perms::none);
  // Listable but not searchable: the names come, their metadata does not.
  stdfs::permissions(root / "listed", stdfs::perms::owner_read | stdfs::perms::group_read |
                                          stdfs::perms::others_read);

  // Under listed the names are returned but file_size fails, so only.pdf becomes one error line
  // with the full path and the PermissionDenied kind. Nothing is said about the closed folder.
  EXPECT_EQ(walked_without_rights(root.string()),
            "row " + readable + "\nerr Could not read metadata for " + listed_only +
                ": Os { code: 13, kind: PermissionDenied, message: \"Permission denied\" }\n");
}

}  // namespace
}  // namespace tallisk::store
