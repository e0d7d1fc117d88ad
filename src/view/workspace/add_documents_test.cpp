/*
 * Tests that a button wired to on_add_documents picks a folder through a faked picker and appends
 * the new documents under it to the page's rows. The fixture's page seeds an EntriesCell with one
 * known row, provides it as context, exposes it through rows and counts its writes with an effect.
 * The fake picker records each request, may run while_open to act as other tasks during the pick,
 * and returns answer. Of the PDF, the upper-case TXT in a subfolder and the JPEG made in SetUp,
 * the tests expect only the first two to be added.
 */
#include "view/workspace/add_documents.hpp"

#include "platform/fs/pickers.hpp"
#include "platform/fs/testing/temp_folder.hpp"
#include "platform/log/log.hpp"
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

namespace tallisk::workspace {
namespace {

namespace stdfs = std::filesystem;
using namespace ui;
using workspace::Entries;
using workspace::EntriesCell;

// The fixed id and sid let a test compare a row it finds against a freshly built known_row with
// the same path.
ProjectEntries known_row(std::string path) {
  ProjectEntries row;
  row.id = "ATT_known";
  row.sid = "SUB_known";
  row.is_uploaded = true;
  row.path = std::move(path);
  return row;
}

// The page's rows as context, a button like the toolbar's, and a count of the rows' writes.
class AddDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    stdfs::create_directories(folder / "sub");
    std::ofstream(folder / "essay.pdf") << "x";
    std::ofstream(folder / "sub" / "notes.TXT") << "x";
    std::ofstream(folder / "photo.jpeg") << "x";
    fakes.provide(fs::Pickers{.folder = [this](fs::FolderPickRequest request)
                                  -> asio::awaitable<std::optional<std::string>> {
      requests.push_back(std::move(request));
      // What other tasks do while the picker is open.
      if (while_open) while_open();
      co_return answer;
    }});
  }

  std::function<Element()> page() {
    return fakes.around([this] {
      const auto entries = EntriesCell(use_signal(Entries{known_row("/old/work/summary.docx")}));
      provide_context(entries);
      // Keeps a handle to the cell so a test can peek at or update the rows from outside the page.
      rows = entries;
      // Reading the cell subscribes the effect, so every write to the rows runs it again.
      use_effect([this, entries] {
        entries.read();
        ++renders_of_rows;
      });
      return div(button("Add").id("add").on_click(on_add_documents),
                 span(std::to_string(entries.read().size())).id("count"));
    });
  }

  ui::testing::Provided fakes;
  ::tallisk::fs::testing::TempFolder temp{"add_documents_test-"};
  const stdfs::path& folder = temp.path();
  std::optional<std::string> answer;
  std::function<void()> while_open;
  std::vector<fs::FolderPickRequest> requests;
  std::optional<EntriesCell> rows;
  int renders_of_rows = 0;  // 1 for the first render, then one per write
  log::LogCapture capture;
};

TEST_F(AddDocuments, ACancelledPickerChangesAndPrintsNothing) {
  testing::TestPage shown(page());
  shown.click("#add");
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].title, "");
  EXPECT_EQ(requests[0].start_folder, "");
  // A count of 1 means no write followed the first render.
  EXPECT_EQ(renders_of_rows, 1);
  EXPECT_EQ(capture.out() + capture.err(), "");
}

TEST_F(AddDocuments, TheNewDocumentsAreAppendedInOneWriteAfterThePickedLine) {
  answer = folder.string();
  testing::TestPage shown(page());
  shown.click("#add");

  // 2 is the first render plus a single append, although two documents were added.
  EXPECT_EQ(renders_of_rows, 2);
  const Entries& entries = rows->peek();
  ASSERT_EQ(entries.size(), 3U);
  EXPECT_EQ(entries[0], known_row("/old/work/summary.docx"));
  std::vector<std::string> added = {entries[1].path, entries[2].path};
  EXPECT_THAT(added, ::testing::UnorderedElementsAre((folder / "essay.pdf").string(),
                                                     (folder / "sub" / "notes.TXT").string()));
  EXPECT_TRUE(entries[1].is_new && entries[2].is_new);
  EXPECT_EQ(shown.text("#count"), "3");
  // The picked path is logged first, quoted, before the walk's per-file lines.
  EXPECT_THAT(capture.out(), ::testing::StartsWith("Path picked \"" + folder.string() + "\"\n"));
  EXPECT_THAT(capture.out(), ::testing::HasSubstr("File picked essay.pdf\n"));
  EXPECT_THAT(capture.out(), ::testing::HasSubstr("File picked notes.TXT\n"));

  // The same folder again: still one write, nothing added.
  shown.click("#add");
  // The second pick writes once more with nothing new: the count goes to 3 while the size stays 3.
  EXPECT_EQ(renders_of_rows, 3);
  EXPECT_EQ(rows->peek().size(), 3U);
}

TEST_F(AddDocuments, AFolderWithoutDocumentsIsStillWrittenOnceUnchanged) {
  stdfs::remove(folder / "essay.pdf");
  stdfs::remove_all(folder / "sub");
  answer = folder.string();
  testing::TestPage shown(page());
  shown.click("#add");
  EXPECT_EQ(renders_of_rows, 2);
  EXPECT_EQ(rows->peek(), Entries{known_row("/old/work/summary.docx")});
  EXPECT_EQ(capture.out(), "Path picked \"" + folder.string() + "\"\n");
}

TEST_F(AddDocuments, RowsAddedWhileThePickerWasOpenCountAsKnown) {
  answer = folder.string();
  // Runs inside the fake picker, before it answers. The folder's essay.pdf is then left out,
  // although the row added here only shares its file name and lies under another path.
  while_open = [this] {
    rows->update([](Entries& e) { e.push_back(known_row("/meanwhile/essay.pdf")); });
  };
  testing::TestPage shown(page());
  shown.click("#add");
  const Entries& entries = rows->peek();
  ASSERT_EQ(entries.size(), 3U);
  EXPECT_EQ(entries[1].path, "/meanwhile/essay.pdf");
  EXPECT_EQ(entries[2].path, (folder / "sub" / "notes.TXT").string());
}

}  // namespace
}  // namespace tallisk::workspace
