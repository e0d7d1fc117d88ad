#include "view/workspace/page.hpp"

#include "view/workspace/testing/workspace_page.hpp"

#include "platform/fs/files.hpp"
#include "platform/fs/testing/fifo.hpp"
#include "view/project_list.hpp"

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

// Saved back to the file it was opened from, whatever its name now gives: here another
// project's file.
TEST_F(Workspace, AnOpenedProjectIsSavedBackToItsOwnFile) {
  for (const bool ref_saved : {true, false}) {
    SCOPED_TRACE(ref_saved ? "reference saved" : "reference not saved yet");
    log.clear();
    const std::filesystem::path own = folder / "Renamed by hand.bvp";
    const std::filesystem::path other = folder / "Persuasive letter.bvp";
    std::ofstream(other) << "another project's file";
    store::save_project_file_at(own.string(), project(ref_saved, "CLS_9E", "ASS_101", {}), true,
                                store::Notices{});
    OpenInto view(file_open);
    store::open_project_file(own.string(), view, store::Notices{});
    auto page = open();
    if (!ref_saved) {
      wait_for_classes(page);
      save_reference(page, "CLS_9E", "ASS_101");
    }
    page.click("button[title='Save project']");
    EXPECT_EQ(notices.back(), (Notice{"success", "Project <b>" + store::notice_path(own.string()) +
                                                     "</b> saved successfully"}));
    EXPECT_EQ(read_bytes(other), "another project's file");
    notices.clear();
  }
}

// A way into the workspace, then Back: what stands in the folder, the file opened (none for
// CREATE), whether that first visit shows the opened project's rows, what a failed open says of
// the file, and the file the new project's first save then takes.
struct WayIn {
  const char* name;
  std::function<std::optional<std::filesystem::path>(const std::filesystem::path& folder)> ready;
  bool shows_rows;
  std::optional<std::string> fault = std::nullopt;
  const char* created = "Persuasive letter.bvp";
};

// The notice of a failed open of the file.
Notice not_opened(const std::filesystem::path& file, const std::string& fault) {
  return {"danger", "<b>" + store::notice_path(file.string()) + "</b> " + fault +
                        ". The workspace shows a new project."};
}

// A project with its reference saved, sealed into its file as the toolbar's Save writes it.
ProjectFile other_class_project(std::string name) {
  ProjectFile other = project(true, "CLS_10E", "ASS_101", {row("ATT_3", "SUB_3", "/c.pdf")});
  other.name = std::move(name);
  other.class_name = "Year 10 English";
  return other;
}

// The project's encrypted file cut to half its length, as a copy broken off midway leaves it.
void write_cut_project(const std::filesystem::path& file) {
  store::save_project_file(file.parent_path().string(), other_class_project("Persuasive letter"),
                           true, store::Notices{});
  std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
}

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
  const std::string not_read = "could not be read: ";
  const WayIn ways[] = {
      {"CREATE", [](const std::filesystem::path&) { return std::nullopt; }, false},
      {"an open with the reference saved", saved_file("Opened", true), true},
      {"an open without the reference saved", saved_file("Draft", false), false},
      {"a missing file",
       [](const std::filesystem::path& folder) { return std::optional(folder / "Gone.bvp"); },
       false, not_read + ::tallisk::fs::io_error_text(ENOENT)},
      {"an unreadable file",
       [](const std::filesystem::path& folder) {
         std::ofstream(folder / "Broken.bvp", std::ios::binary)
             << "\x8f\x03\xd1\x5a\xee\x41\x07\xc2\x9b\x6d\x30\xf4\x12\xa8\x5e\x77\xb9\x04\xcc\x61"
                "\x2d\x93\x4a\xe0\x18\x7f\xb5\x36\x09\xda";
         return std::optional(folder / "Broken.bvp");
       },
       false, "is damaged"},
      {"a file too short to be a project",
       [](const std::filesystem::path& folder) {
         std::ofstream(folder / "Short.bvp") << "notes";
         return std::optional(folder / "Short.bvp");
       },
       false, "is not a project file"},
      {"a project cut to half its length at the new project's name",
       [](const std::filesystem::path& folder) {
         write_cut_project(folder / "Persuasive letter.bvp");
         return std::optional(folder / "Persuasive letter.bvp");
       },
       false, "is damaged", "Persuasive letter (Year 9 English).bvp"},
      {"a FIFO",
       [&fifo](const std::filesystem::path& folder) {
         fifo.emplace((folder / "Pipe.bvp").string());
         return std::optional(folder / "Pipe.bvp");
       },
       false, not_read + "not a regular file"},
      {"a folder named like a project",
       [](const std::filesystem::path& folder) {
         std::filesystem::create_directory(folder / "Old.bvp");
         return std::optional(folder / "Old.bvp");
       },
       false, not_read + "not a regular file"},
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
    notices.clear();
    if (const std::optional<std::filesystem::path> file = way.ready(folder)) {
      OpenInto view(file_open);
      store::open_project_file(file->string(), view, store::testing::recorded_notices(notices));
      if (way.fault) {
        EXPECT_THAT(notices, ElementsAre(not_opened(*file, *way.fault)));
      } else {
        EXPECT_THAT(notices, IsEmpty());
      }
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

    const std::filesystem::path created = folder / way.created;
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

// What may stand at the name a new project's file would take: none of it is written over. The
// new project's file takes a name of its own that the project list tells apart, the notice names
// it, the toolbar's Save goes to it again, and both projects open as they were.
TEST_F(Workspace, ANewProjectsFirstSaveNeverWritesOverAFileAtItsName) {
  struct Standing {
    const char* name;
    std::string title;  // of the assessment chosen
    // Makes what stands in the folder; the file, when the test opens it before CREATE.
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path& folder)> ready;
    std::vector<std::string> listed;  // the project list afterwards, by display name
    std::string created;              // the new project's file name
  };
  const auto save_other = [](std::string name) {
    return [name](const std::filesystem::path& folder) -> std::optional<std::filesystem::path> {
      store::save_project_file(folder.string(), other_class_project(name), true, store::Notices{});
      return std::nullopt;
    };
  };
  const Standing cases[] = {
      {"nothing",
       "Persuasive letter",
       [](const auto&) { return std::nullopt; },
       {},
       "Persuasive letter.bvp"},
      {"another project's file",
       "Persuasive letter",
       save_other("Persuasive letter"),
       {"Persuasive letter"},
       "Persuasive letter (Year 9 English).bvp"},
      {"a damaged file that failed to open",
       "Persuasive letter",
       [](const std::filesystem::path& folder) {
         write_cut_project(folder / "Persuasive letter.bvp");
         return std::optional(folder / "Persuasive letter.bvp");
       },
       {"Persuasive letter"},
       "Persuasive letter (Year 9 English).bvp"},
      {"a file the naming rule maps onto it",
       "Year 9/10 essay",
       save_other("Year 9-10 essay"),
       {"Year 9-10 essay"},
       "Year 9-10 essay (Year 9 English).bvp"},
      {"the files of two such projects before",
       "Persuasive letter",
       [&](const std::filesystem::path& folder) {
         save_other("Persuasive letter")(folder);
         std::filesystem::copy_file(folder / "Persuasive letter.bvp",
                                    folder / "Persuasive letter (Year 9 English).bvp");
         return std::nullopt;
       },
       {"Persuasive letter", "Persuasive letter (Year 9 English)"},
       "Persuasive letter (Year 9 English) 2.bvp"},
  };
  for (const Standing& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      std::filesystem::remove_all(entry.path());
    host.runs.clear();
    log.clear();
    assessment_body =
        R"({"code":0,"result":[{"id":"ASS_101","title":)" + nlohmann::json(c.title).dump() + "}]}";
    if (const auto file = c.ready(folder)) {
      OpenInto view(file_open);
      store::open_project_file(file->string(), view, store::Notices{});
    }
    const std::map<std::string, std::string> before = regular_files(folder);

    notices.clear();
    auto page = open();
    wait_for_classes(page);
    save_reference(page, "CLS_9E", "ASS_101");
    const std::filesystem::path created = folder / c.created;
    EXPECT_THAT(notices,
                Contains(Notice{"success", "Project <b>" + store::notice_path(created.string()) +
                                               "</b> saved successfully"}));
    page.click("button[title='Save project']");
    EXPECT_EQ(notices.back(),
              (Notice{"success", "Project <b>" + store::notice_path(created.string()) +
                                     "</b> saved successfully"}));

    std::map<std::string, std::string> after = regular_files(folder);
    EXPECT_EQ(after.erase(c.created), 1u) << "the new project's file";
    EXPECT_EQ(after, before) << "what stood there stays as it was";
    std::vector<std::string> listed;
    for (const ProjectFileItem& item : list_project_files(folder.string()))
      listed.push_back(item.display_name);
    std::vector<std::string> expected = c.listed;
    expected.push_back(created.stem().string());
    EXPECT_THAT(listed, ::testing::UnorderedElementsAreArray(expected));

    OpenInto view(file_open);
    store::open_project_file(created.string(), view, store::Notices{});
    const ProjectFile reopened = *store::APP_PROJECT.copy();
    EXPECT_EQ(reopened.name, c.title) << "the file holds the assessment's title";
    EXPECT_EQ(reopened.class_id, "CLS_9E");
    EXPECT_THAT(reopened.submissions, IsEmpty());
    file_open.set({});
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
