#include "view/workspace/page.hpp"

#include "view/workspace/testing/workspace_page.hpp"

#include "platform/fs/testing/fifo.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tallisk::workspace::testing {
namespace {

TEST_F(Workspace, AProjectOpenedWithItsReferenceSavedShowsItAtOnce) {
  store::APP_PROJECT.replace(
      project(true, "CLS_8", "WORK_WORK_9",
              {row("ATT_1", "SUB_1", "/docs/a.pdf"), row("ATT_2", "SUB_2", "/docs/b.pdf")}));
  file_open.set({"/projects/Essay.bvp"});
  auto page = open();

  EXPECT_THAT(log.out(), HasSubstr("Loading Project and setting up signals\n"));
  EXPECT_EQ(file_open.peek().value, "");
  const auto links = page.dom().find_all("div.mb-2.d-flex b a.text-decoration-underline");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0]->text_content(), "Year 8");
  EXPECT_EQ(*links[0]->attr("href"), service.origin() + "/classes/CLS_8")
      << "no CLASS_ prefix to take off";
  EXPECT_EQ(*links[1]->attr("href"), service.origin() + "/tasks/WORK_9")
      << "only one WORK_ comes off";
  EXPECT_EQ(page.text(".badge.bg-primary"), folder.string());
  EXPECT_EQ(page.count("tbody tr"), 2u);
  EXPECT_FALSE(page.exists("#f_class"));
}

TEST_F(Workspace, AProjectOpenedBeforeItsReferenceWasSavedGetsItsRowsWhenItIsSaved) {
  store::APP_PROJECT.replace(
      project(false, "CLASS_0", "WORK_0", {row("ATT_1", "SUB_1", "/docs/a.pdf")}));
  file_open.set({"/projects/Essay.bvp"});
  auto page = open();
  wait_for_classes(page);
  EXPECT_TRUE(page.exists("#f_class"));
  EXPECT_THAT(log.out(), Not(HasSubstr("Loading Project")));

  save_reference(page, "CLS_9E", "ASS_101");
  EXPECT_EQ(page.count("tbody tr"), 1u);
  EXPECT_EQ(page.text("div.mb-2.d-flex b a"), "Year 9 English");
}

// A write of the rows that lands after Save has written the project and before the page's next
// frame (a loop's pass taking its next row, a deletion the page confirmed) is not undone by
// the copy of the project's rows into the table.
TEST_F(Workspace, ASaveNeverUndoesAWriteThatLandsBeforeTheNextFrame) {
  struct Writer {
    const char* name;
    bool uploaded;  // the rows' state when the project is opened
    // Readies the write so that it runs in the frame of the next event.
    std::function<void(ui::testing::TestPage&, async::testing::FakeClock&)> ready;
    std::function<void(const std::vector<ProjectEntries>&)> check;
  };
  const Writer writers[] = {
      {"the identify loop takes its next row", true,
       [this](ui::testing::TestPage& page, async::testing::FakeClock& clock) {
         // The second row's name stays on its way, so the loop is still at work on it.
         service.set_answers(endpoint::identify_name, {{}, {.held_until = "second name"}});
         page.click("button[title='Identify students']");
         // The first row's pass is done and waits: the next row is taken when the wait ends.
         ASSERT_TRUE(run_until([&] {
           page.flush();
           return page.count("img[title='Name Identified File']") == 1;
         }));
         clock.advance(std::chrono::seconds(2));
       },
       [](const std::vector<ProjectEntries>& rows) {
         ASSERT_EQ(rows.size(), 2u);
         EXPECT_TRUE(rows[0].is_name_saved);
         EXPECT_TRUE(rows[1].is_processing) << "the row the loop works on";
       }},
      // Of a row the service does not know yet: no request, the row goes at once.
      {"a confirmed deletion", false,
       [this](ui::testing::TestPage& page, async::testing::FakeClock&) {
         // Any row's prompt carries the page's answer; this one is for the second row.
         page.click("button[title='Remove this Entry']");
         ASSERT_TRUE(run_until([&] { return !host.runs.empty(); }));
         host.runs.back()->send(R"({"method_name":"do_delete_local","payload":{"sid":"SUB_2"}})");
       },
       [](const std::vector<ProjectEntries>& rows) {
         ASSERT_EQ(rows.size(), 1u);
         EXPECT_EQ(rows[0].sid, "SUB_1");
       }},
  };
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.name);
    host.runs.clear();
    async::testing::FakeClock clock;
    ProjectEntries first = row("ATT_1", "SUB_1", "/docs/a.pdf");
    ProjectEntries second = row("ATT_2", "SUB_2", "/docs/b.pdf");
    first.is_uploaded = second.is_uploaded = writer.uploaded;
    store::APP_PROJECT.replace(project(true, "CLS_9E", "ASS_101", {first, second}));
    file_open.set({"/projects/Essay.bvp"});
    auto page = open();
    ASSERT_EQ(page.count("tbody tr"), 2u);
    writer.ready(page, clock);
    page.click("button[title='Save project']");
    // What the table holds now is what the next Save stores.
    page.click("button[title='Save project']");
    writer.check(store::APP_PROJECT.copy()->submissions);
  }
}

// Opens a file as the project list does: into the opened-file cell the page reads.
class OpenInto final : public store::ProjectOpenView {
 public:
  explicit OpenInto(ui::Signal<SigFileOpen> file_open) : file_open_(std::move(file_open)) {}
  void set_file_open(std::string path) override { file_open_.set({std::move(path)}); }
  void navigate_to(Route) override {}

 private:
  ui::Signal<SigFileOpen> file_open_;
};

// A way into the workspace, then Back: what stands in the folder, the file opened (none for
// CREATE) and whether that first visit shows the opened project's rows.
struct WayIn {
  const char* name;
  std::function<std::optional<std::filesystem::path>(const std::filesystem::path& folder)> ready;
  bool shows_rows;
};

// The regular files of the folder and their bytes: a FIFO is never read.
std::map<std::string, std::string> regular_files(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = read_bytes(entry.path());
  }
  return files;
}

// Whatever the way in (a failed open counts as no file, and an opened project left before its
// reference was saved is left behind with the page), Back and then CREATE work on a new project:
// both saves of it write none of another project's rows or its creation time, and every other
// file stays as it was.
TEST_F(Workspace, CreateAfterAnyWayInWorksOnANewProject) {
  auto saved_file = [](const char* name, bool ref_saved) {
    return [name, ref_saved](const std::filesystem::path& folder) {
      ProjectFile opened = project(ref_saved, "CLS_8", "WORK_8", {row("ATT_2", "SUB_2", "/b.pdf")});
      opened.name = name;
      opened.created_at = "1500000000";
      store::save_project_file(folder.string(), opened, true, store::Notices{});
      return std::optional(folder / (std::string(name) + ".bvp"));
    };
  };
  std::optional<::tallisk::fs::testing::OneShotFifo> fifo;
  const WayIn ways[] = {
      {"CREATE", [](const std::filesystem::path&) { return std::nullopt; }, false},
      {"an open with the reference saved", saved_file("Opened", true), true},
      {"an open without the reference saved", saved_file("Draft", false), false},
      {"a missing file",
       [](const std::filesystem::path& folder) { return std::optional(folder / "Gone.bvp"); },
       false},
      {"an unreadable file",
       [](const std::filesystem::path& folder) {
         std::ofstream(folder / "Broken.bvp", std::ios::binary)
             << "\x8f\x03\xd1\x5a\xee\x41\x07\xc2\x9b\x6d\x30\xf4\x12\xa8\x5e\x77\xb9\x04\xcc\x61"
                "\x2d\x93\x4a\xe0\x18\x7f\xb5\x36\x09\xda";
         return std::optional(folder / "Broken.bvp");
       },
       false},
      {"a FIFO",
       [&fifo](const std::filesystem::path& folder) {
         fifo.emplace((folder / "Pipe.bvp").string());
         return std::optional(folder / "Pipe.bvp");
       },
       false},
      {"a folder named like a project",
       [](const std::filesystem::path& folder) {
         std::filesystem::create_directory(folder / "Old.bvp");
         return std::optional(folder / "Old.bvp");
       },
       false},
  };
  for (const WayIn& way : ways) {
    SCOPED_TRACE(way.name);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      std::filesystem::remove_all(entry.path());
    // The project open before, as Back from it leaves it: rows, made long ago.
    ProjectFile other = project(false, "CLS_7", "WORK_7", {row("ATT_1", "SUB_1", "/docs/a.pdf")});
    other.name = "Short Story";
    other.created_at = "1600000000";
    store::save_project_file(folder.string(), other, true, store::Notices{});
    store::APP_PROJECT.replace(other);
    if (const std::optional<std::filesystem::path> file = way.ready(folder)) {
      OpenInto view(file_open);
      store::open_project_file(file->string(), view);
    }
    const std::map<std::string, std::string> files_before = regular_files(folder);
    const auto before = std::chrono::system_clock::now();
    {
      // Under a router, so that Back leaves the page for the menu.
      log.clear();
      ui::testing::TestPage page(fakes.around([this] {
        ui::provide_context(store::testing::recorded_notices(notices));
        ui::provide_context(credits);
        ui::provide_context(file_open);
        return ui::router(
            [](Route route) { return route == Route::TabNew ? ui::component(TabNew) : ui::div(); },
            Route::TabNew);
      }));
      wait_for_classes(page);
      EXPECT_EQ(page.count("tbody tr"), way.shows_rows ? 1u : 0u);
      const std::size_t prompt = host.runs.size();
      page.click("#toolbar button[title=Back]");
      // Back asks first only once the reference is saved.
      if (way.shows_rows) confirm(prompt, "do_back_project");
      ASSERT_TRUE(run_until([&] { return page.history().size() == 2; }));
      EXPECT_THAT(page.history(), ElementsAre("/tab_new", "/tab_menu"));
      EXPECT_FALSE(store::APP_PROJECT.copy()->is_ref_saved);
    }

    log.clear();
    auto page = open();
    wait_for_classes(page);
    EXPECT_THAT(log.out(), Not(HasSubstr("Loading Project")));
    save_reference(page, "CLS_9E", "ASS_101");
    EXPECT_TRUE(page.exists(
        ".card.card-body.text-dark:text(No Student submissions yet. Try adding some documents.)"))
        << "rows shown: " << page.count("tbody tr");

    const std::filesystem::path created = folder / "Persuasive letter.bvp";
    auto check_new = [&](const ProjectFile& saved) {
      EXPECT_THAT(saved.submissions, IsEmpty());
      EXPECT_GE(
          std::stoll(saved.created_at),
          std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count() - 1);
      EXPECT_EQ(saved.class_id, "CLS_9E");
      EXPECT_EQ(saved.id, "ASS_101");
    };
    auto plain = json::from_json<ProjectFile>(read_bytes(created));
    ASSERT_TRUE(plain) << "the reference's save writes plain JSON";
    check_new(*plain);

    page.click("button[title='Save project']");
    check_new(*store::APP_PROJECT.copy());
    EXPECT_NE(read_bytes(created), *json::to_json(*plain)) << "the toolbar's save seals it";
    std::map<std::string, std::string> files_after = regular_files(folder);
    files_after.erase(created.filename().string());
    EXPECT_EQ(files_after, files_before);
    fifo.reset();
  }
}

TEST(TimerDisplay, ShowsWholeMinutesAndTwoDigitSeconds) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0:00"}, {65, "1:05"}, {3600, "60:00"}, {3725, "62:05"}};
  for (const auto& [seconds, shown] : cases) {
    ui::testing::TestPage page(
        [seconds] { return ui::component(workspace::TimerDisplay, seconds); });
    EXPECT_EQ(page.text("span#timer"), shown) << seconds;
    EXPECT_EQ(*page.attr("img", "src"), assets::asset_url(assets::time_gif));
  }
}

TEST(TimerTick, CountsOnlyWhileTheTimerRunsFirstAtOnce) {
  async::testing::FakeClock clock;
  ui::Signal<SigTimer> timer{SigTimer{true}};
  ui::Signal<SigElapsed> elapsed{SigElapsed{}};
  ui::testing::TestPage page([&] {
    ui::use_effect([&] { ui::spawn(workspace::timer_tick_task(timer, elapsed)); });
    return ui::div();
  });
  EXPECT_EQ(elapsed.peek().value, 1u);
  clock.advance(std::chrono::seconds(1));
  page.flush();
  EXPECT_EQ(elapsed.peek().value, 2u);
  timer.set({false});
  clock.advance(std::chrono::seconds(3));
  page.flush();
  EXPECT_EQ(elapsed.peek().value, 2u);
}

}  // namespace
}  // namespace tallisk::workspace::testing
