// The messages every page answers, through the dispatcher as the page's listener hands them on:
// the login flow's settings writes, logout, the way to the menu and opening a project file.
#include "view/account_methods.hpp"
#include "bridge/dispatcher.hpp"
#include "model/route.hpp"
#include "model/signals.hpp"
#include "platform/fs/testing/temp_folder.hpp"
#include "platform/json/write.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"
#include "store/app_state.hpp"
#include "store/settings_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tallisk {
namespace {

using namespace ui;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// APP_DATA is set once per process; each test starts from its own settings file.
const fs::path& data_folder() {
  // Static, so the folder is made once and lives until the process ends; every test uses it, and
  // each start empties it again.
  static const ::tallisk::fs::testing::TempFolder folder("account_methods_test-");
  // Runs once, on the first call: it makes the projects folder and points APP_DATA at the
  // temporary folder before any test reads the settings.
  static const fs::path& path = []() -> const fs::path& {
    fs::create_directories(folder / "projects");
    store::APP_DATA.set(folder.string());
    return folder.path();
  }();
  return path;
}

// The root view's cells, held by the test so it can read and preset them.
struct Cells {
  // Starts at the key that base_settings holds, so a test can tell whether a method wrote the key
  // cell.
  Signal<SigApiKeyValue> key{SigApiKeyValue{"KEY-OLD"}};
  Signal<SigFileOpen> file_open;
};
// Root is a plain function and cannot take the fixture, so it reads the cells through this
// pointer. start sets it and TearDown clears it, so a page may only be built in between.
Cells* cells = nullptr;
// The text the send button hands to the dispatcher; send sets it just before the click.
std::string message;
// The route the router opens on; start resets it, so every history begins with "/tab_menu".
Route start_route = Route::AppMenu;

// Handing the message to handle_ipc_message with the current owner lets the handler look up the
// contexts Root provided above this page, as a page's listener does.
Element Page() {
  return div(button("send").id("send").on_click(
                 [] { bridge::handle_ipc_message(message, Owner::current()); }))
      .attr("data-page", "page");
}

// As the root view provides them.
Element Root() {
  // All three are provided above the router, so whatever page it shows can look them up while a
  // message is handled.
  provide_context(cells->key);
  provide_context(cells->file_open);
  provide_context(account_methods());
  return router([](Route) { return component(Page); }, start_route);
}

// The settings each test starts from. The project folder lies inside the data folder and the S3
// fields are empty; tests compare the file they read back with this value.
AppConfig base_settings() {
  return AppConfig{.project_folder = (data_folder() / "projects").string(),
                   .api_key = "KEY-OLD",
                   .user_email = "old@school.example",
                   .s3_end_point = "",
                   .s3_region = "",
                   .s3_access_key = "",
                   .s3_secret_key = ""};
}

// The project APP_PROJECT holds before each test; the open tests compare with it to see whether it
// was replaced.
ProjectFile base_project() {
  return ProjectFile{.is_ref_saved = false,
                     .name = "Essay 1",
                     .class_name = "7B",
                     .id = "ASS_1",
                     .created_at = "1700000000",
                     .class_id = "CLS_1",
                     .submissions = {}};
}

// Initialised at namespace scope, so data_folder(), and with it APP_DATA, is set up before any
// test runs. start writes a project named "Opened" to this path.
const std::string opened_project = (data_folder() / "projects" / "opened.bvp").string();

class AccountMethods : public ::testing::Test {
 public:
  void SetUp() override { start(true); }

  // Resets the process-wide state each test shares. With with_settings false, APP_CONFIG is left
  // as it is, because a SharedCell cannot be emptied once it has been created.
  void start(bool with_settings) {
    cells = &cells_;
    start_route = Route::AppMenu;
    // Removing the whole folder drops the previous test's settings file and project files; the
    // projects folder is then made again for the writes below.
    fs::remove_all(data_folder());
    fs::create_directories(data_folder() / "projects");
    if (with_settings) {
      store::APP_CONFIG.replace(base_settings());
      store::save_config(data_folder().string(), base_settings(), store::Notices{});
    }
    store::APP_PROJECT.replace(base_project());
    ProjectFile opened = base_project();
    opened.name = "Opened";
    // Writes the project as JSON under the name "Opened", so an open can be told apart from the
    // project already in the cell.
    std::ofstream(opened_project, std::ios::binary) << *json::to_json(opened);
    // Drops the setup's own output, so the checks see only what the message printed.
    log.clear();
  }
  void TearDown() override { cells = nullptr; }

  // The page is built before message is set and the log cleared, so its first render is not in the
  // captured output. The flush lets the work the click started finish before the checks run.
  void send(std::string text) {
    ui::testing::TestPage& shown = page();
    message = std::move(text);
    log.clear();
    shown.click("#send");
    shown.flush();
  }

  // Built lazily, once per test; the first call records the start route in the history.
  ui::testing::TestPage& page() {
    if (!page_) page_.emplace(Root);
    return *page_;
  }

  std::vector<std::string> history() { return page().history(); }
  // Reads the settings file back; value() throws when loading fails, and that fails the test.
  AppConfig saved_settings() {
    return store::load_config(data_folder().string(), store::Notices{}).value();
  }
  // Throws when APP_CONFIG does not exist; only BeforeSettings reaches that state.
  AppConfig settings() { return store::APP_CONFIG.copy().value(); }
  ProjectFile project() { return store::APP_PROJECT.copy().value(); }

  Cells cells_;
  log::LogCapture log;
  std::optional<ui::testing::TestPage> page_;
};

// Runs before any test creates the settings: the process-wide cell cannot be removed again.
class BeforeSettings : public AccountMethods {
 public:
  // Leaves APP_CONFIG as it is, so that on the first run in a process it does not yet exist.
  void SetUp() override { start(false); }
};

TEST_F(BeforeSettings, SettingsMethodsStopBeforeTheirWrites) {
  // APP_CONFIG cannot be removed again, so the test is only meaningful when no earlier test in
  // this process created it.
  if (store::APP_CONFIG.exists())
    GTEST_SKIP() << "the settings were created earlier in this process";
  // Each of these three messages needs the settings before it writes anything.
  const std::string cases[] = {
      R"({"method_name":"save_email","payload":{"email":"a@b.example"}})",
      R"({"method_name":"save_api_key","payload":{"api_key":"KEY-X"}})",
      R"({"method_name":"do_logout","payload":{}})",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    send(text);
    // Output that ends with the Incoming line shows that the method printed nothing of its own
    // after it.
    EXPECT_THAT(log.out(), ::testing::EndsWith("} }"));
    EXPECT_EQ(log.err(), "");
  }
  // Nothing was created, neither the cell nor the file, the key cell is unchanged, and no
  // navigation took place (a logout would have added "/").
  EXPECT_FALSE(store::APP_CONFIG.exists());
  EXPECT_FALSE(fs::exists(data_folder() / "config.bvc"));
  EXPECT_EQ(cells_.key.peek().value, "KEY-OLD");
  EXPECT_EQ(history(), (std::vector<std::string>{"/tab_menu"}));
}

// One message with its expected output. name becomes the test name, out must equal the whole of
// standard output, and check runs the further checks on the fixture.
struct MethodCase {
  const char* name;
  std::string text;
  std::string out;
  std::function<void(AccountMethods&)> check;
};

class MethodTable : public AccountMethods, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(MethodTable, PrintsItsLinesAndDoesItsSteps) {
  const MethodCase& c = GetParam();
  send(c.text);
  EXPECT_EQ(log.out(), c.out);
  EXPECT_EQ(log.err(), "");
  c.check(*this);
}

// The fourth argument names each instance after its case, for example
// MethodTable/AccountMethods.save_email.
INSTANTIATE_TEST_SUITE_P(
    AccountMethods, MethodTable,
    ::testing::Values(
        MethodCase{"save_email",
                   R"({"method_name":"save_email","payload":{"email":"t@school.example"}})",
                   "Incoming Incoming { method_name: \"save_email\", payload: Object {\"email\": "
                   "String(\"t@school.example\")} }Saving email: t@school.example\n",
                   [](AccountMethods& d) {
                     // Only the e-mail address changes, in the cell and in the file; the key cell
                     // keeps "KEY-OLD".
                     EXPECT_EQ(d.settings().user_email, "t@school.example");
                     AppConfig expected = base_settings();
                     expected.user_email = "t@school.example";
                     EXPECT_EQ(d.saved_settings(), expected);
                     EXPECT_EQ(d.cells_.key.peek().value, "KEY-OLD");
                   }},
        MethodCase{"save_api_key",
                   R"({"method_name":"save_api_key","payload":{"api_key":"KEY-NEW-77"}})",
                   "Incoming Incoming { method_name: \"save_api_key\", payload: Object "
                   "{\"api_key\": ***} }"
                   "Saving API KEY: ***\n",
                   [](AccountMethods& d) {
                     // The new key reaches the cell, the file and the key signal, while the
                     // address stays. Both output lines show the key as ***, never as
                     // "KEY-NEW-77".
                     EXPECT_EQ(d.settings().api_key, "KEY-NEW-77");
                     EXPECT_EQ(d.saved_settings().api_key, "KEY-NEW-77");
                     EXPECT_EQ(d.saved_settings().user_email, "old@school.example");
                     EXPECT_EQ(d.cells_.key.peek().value, "KEY-NEW-77");
                   }},
        MethodCase{"save_api_key_empty",
                   R"({"method_name":"save_api_key","payload":{"api_key":""}})",
                   "Incoming Incoming { method_name: \"save_api_key\", payload: Object "
                   "{\"api_key\": ***} }"
                   "Saving API KEY: \n",
                   [](AccountMethods& d) {
                     // An empty key is stored as empty. The Incoming line still prints *** for it,
                     // but the Saving line prints nothing after its colon.
                     EXPECT_EQ(d.saved_settings().api_key, "");
                     EXPECT_EQ(d.cells_.key.peek().value, "");
                   }},
        MethodCase{"navigate_main", R"({"method_name":"navigate_main","payload":{}})",
                   "Incoming Incoming { method_name: \"navigate_main\", payload: Object {} }",
                   [](AccountMethods& d) {
                     // navigate_main pushes "/tab_menu" again although the page is already there,
                     // and it does not write the settings file.
                     EXPECT_EQ(d.history(), (std::vector<std::string>{"/tab_menu", "/tab_menu"}));
                     EXPECT_EQ(d.saved_settings(), base_settings());
                   }},
        MethodCase{
            "do_open_project",
            R"({"method_name":"do_open_project","payload":{"path":")" + opened_project + R"("}})",
            "Incoming Incoming { method_name: \"do_open_project\", payload: Object {\"path\": "
            "String(\"" +
                opened_project + "\")} }Opening " + opened_project + "\n",
            [](AccountMethods& d) {
              // Opening loads the file into APP_PROJECT, records its path in the file-open cell
              // and moves to "/tab_new".
              EXPECT_EQ(d.project().name, "Opened");
              EXPECT_EQ(d.cells_.file_open.peek().value, opened_project);
              EXPECT_EQ(d.history(), (std::vector<std::string>{"/tab_menu", "/tab_new"}));
            }}),
    [](const ::testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.name); });

// Here the payload is an array holding the path. A missing file leaves the file-open cell empty
// and the project unchanged, yet the page still moves to "/tab_new" and one error line is written.
TEST_F(AccountMethods, AMissingFileCountsAsNoFileAndShowsTheWorkspace) {
  const std::string missing = (data_folder() / "gone.bvp").string();
  send(R"({"method_name":"do_open_project","payload":[")" + missing + R"("]})");
  EXPECT_EQ(cells_.file_open.peek().value, "");
  EXPECT_EQ(project(), base_project());
  EXPECT_EQ(history(), (std::vector<std::string>{"/tab_menu", "/tab_new"}));
  EXPECT_THAT(log.err(), HasSubstr("Encrypted project not found"));
}

// An empty project folder in the settings is filled with the data folder when a key is saved, both
// in the cell and in the file.
TEST_F(AccountMethods, SavingAKeyWithAnEmptyProjectFolderCompletesAndFillsIt) {
  AppConfig empty_folder = base_settings();
  empty_folder.project_folder = "";
  store::APP_CONFIG.replace(empty_folder);
  send(R"({"method_name":"save_api_key","payload":{"api_key":"KEY-2"}})");
  EXPECT_THAT(log.out(), ::testing::EndsWith("Saving API KEY: ***\n"));
  EXPECT_EQ(settings().project_folder, data_folder().string());
  EXPECT_EQ(saved_settings().project_folder, data_folder().string());
  EXPECT_EQ(saved_settings().api_key, "KEY-2");
}

// Logout empties the key in the file, the cell and the key signal, keeps the address, and
// navigates to "/", the login route.
TEST_F(AccountMethods, LogoutKeepsTheAddressEmptiesTheKeyAndShowsTheLogin) {
  send(R"({"method_name":"do_logout","payload":{}})");
  EXPECT_THAT(log.out(), ::testing::EndsWith("Logged out, API key cleared.\n"));
  EXPECT_EQ(log.err(), "");
  const AppConfig saved = saved_settings();
  EXPECT_EQ(saved.api_key, "");
  EXPECT_EQ(saved.user_email, "old@school.example");
  EXPECT_EQ(settings().api_key, "");
  EXPECT_EQ(cells_.key.peek().value, "");
  EXPECT_EQ(history(), (std::vector<std::string>{"/tab_menu", "/"}));
}

}  // namespace
}  // namespace tallisk
