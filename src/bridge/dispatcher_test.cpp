#include "bridge/dispatcher.hpp"

#include "bridge/fake_script_host.hpp"
#include "bridge/listener.hpp"
#include "bridge/page_methods.hpp"
#include "model/route.hpp"
#include "model/signals.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/json/write.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/testing/provided.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"
#include "service/addresses.hpp"
#include "store/app_state.hpp"
#include "store/settings_file.hpp"
#include "tests/service/standin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tallisk::bridge {
namespace {

using namespace ui;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// APP_DATA is set once per process; each test starts from its own settings file.
const fs::path& data_folder() {
  static const fs::path folder = [] {
    const fs::path path = fs::temp_directory_path() / ("dispatcher_test-" + std::to_string(::getpid()));
    fs::create_directories(path / "projects");
    APP_DATA.set(path.string());
    return path;
  }();
  static const struct RemovedAtExit {
    ~RemovedAtExit() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } removed;
  return folder;
}

// The cells the app's pages would provide, held by the test so it can read and preset them.
struct Cells {
  Signal<SigApiKeyValue> key{SigApiKeyValue{"KEY-OLD"}};
  Signal<SigFileOpen> file_open;
};
Cells* cells = nullptr;
// What the workspace's methods were asked to do, in order.
std::vector<std::string> workspace_calls;
std::string message;

// Every page has a button that hands `message` to the dispatcher from its click handler, and one
// that does so from a task of the page, as the listener does.
Element send_buttons() {
  return div(button("send").id("send").on_click([] { handle_ipc_message(message, Owner::current()); }),
             button("send later").id("send_task").on_click([] {
               spawn([]() -> asio::awaitable<void> {
                 handle_ipc_message(message, Owner::current());
                 co_return;
               });
             }),
             button("listen").id("listen").on_click([] { spawn(prompt_listener(" askProjectNew(); ")); }));
}

Owner workspace_page;

// The workspace page: it alone answers the workspace's methods; here it records them.
Element Workspace() {
  provide_context(WorkspaceMethods{
      .save_project = [] { workspace_calls.push_back("save_project"); },
      .back_project = [] { workspace_calls.push_back("back_project"); },
      .delete_local = [](std::string sid) { workspace_calls.push_back("delete_local " + sid); },
      .save_name = [](std::string sid, std::string name) { workspace_calls.push_back("save_name " + sid + " " + name); },
      .manual = [](std::string sid) { workspace_calls.push_back("manual " + sid); },
  });
  workspace_page = Owner::current();
  return div(send_buttons()).attr("data-page", "TabNew");
}

Element OtherPage() { return div(send_buttons()).attr("data-page", "other"); }

Route start_route = Route::TabNew;

Element Root() {
  provide_context(cells->key);
  provide_context(cells->file_open);
  return router([](Route route) { return route == Route::TabNew ? component(Workspace) : component(OtherPage); },
                start_route);
}

AppConfig base_settings() {
  return AppConfig{.project_folder = (data_folder() / "projects").string(),
                   .api_key = "KEY-OLD",
                   .user_email = "old@school.example",
                   .s3_end_point = "",
                   .s3_region = "",
                   .s3_access_key = "",
                   .s3_secret_key = ""};
}

ProjectFile base_project() {
  return ProjectFile{.is_ref_saved = false,
                     .name = "Essay 1",
                     .class_name = "7B",
                     .id = "ASS_1",
                     .created_at = "1700000000",
                     .class_id = "CLS_1",
                     .submissions = {}};
}

const std::string opened_project = (data_folder() / "projects" / "opened.bvp").string();

class Dispatcher : public ::testing::Test {
 public:
  void SetUp() override { start(true); }

  void start(bool with_settings) {
    cells = &cells_;
    fakes.provide(service::Addresses(stand_in.origin(), stand_in.origin() + "/api"));
    stand_in.set_marking(standin::MarkingScenario::done_at_poll(1));
    start_route = Route::TabNew;
    fs::remove_all(data_folder());
    fs::create_directories(data_folder() / "projects");
    if (with_settings) {
      APP_CONFIG.replace(base_settings());
      save_config(data_folder().string(), base_settings(), Notices{});
    }
    APP_PROJECT.replace(base_project());
    ProjectFile opened = base_project();
    opened.name = "Opened";
    std::ofstream(opened_project, std::ios::binary) << *json::to_json(opened);
    workspace_calls.clear();
    log.clear();
  }
  void TearDown() override {
    cells = nullptr;
  }

  // Sends the text from a page of the route (the workspace by default); the log holds only
  // what the dispatcher wrote.
  void send(std::string text, Route route = Route::TabNew, const char* button = "#send") {
    start_route = route;
    ui::testing::TestPage& shown = page();
    message = std::move(text);
    log.clear();
    shown.click(button);
    shown.flush();
  }

  ui::testing::TestPage& page() {
    if (!page_) page_.emplace(fakes.around(Root));
    return *page_;
  }

  std::vector<std::string> history() { return page().history(); }
  AppConfig saved_settings() { return load_config(data_folder().string(), Notices{}).value(); }
  AppConfig settings() { return APP_CONFIG.copy().value(); }
  ProjectFile project() { return APP_PROJECT.copy().value(); }

  ui::testing::Provided fakes;
  standin::StandinService stand_in;
  Cells cells_;
  log::LogCapture log;
  std::optional<ui::testing::TestPage> page_;
};

// Runs before any test creates the settings: the process-wide cell cannot be removed again.
class BeforeSettings : public Dispatcher {
 public:
  void SetUp() override { start(false); }
};

TEST_F(BeforeSettings, SettingsMethodsStopBeforeTheirWrites) {
  if (APP_CONFIG.exists()) GTEST_SKIP() << "the settings were created earlier in this process";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"method_name":"save_email","payload":{"email":"a@b.example"}})", ""},
      {R"({"method_name":"save_api_key","payload":{"api_key":"KEY-X"}})", ""},
      {R"({"method_name":"do_logout","payload":{}})", ""},
  };
  for (const auto& [text, lines] : cases) {
    SCOPED_TRACE(text);
    send(text);
    EXPECT_THAT(log.out(), ::testing::EndsWith("} }" + lines));
    EXPECT_EQ(log.err(), "");
  }
  EXPECT_FALSE(APP_CONFIG.exists());
  EXPECT_FALSE(fs::exists(data_folder() / "config.bvc"));
  EXPECT_EQ(cells_.key.peek().value, "KEY-OLD");
  EXPECT_EQ(history(), (std::vector<std::string>{"/tab_new"}));
}

// What the dispatcher prints for a message: "Incoming {:?}" and then the method's own lines.
struct MethodCase {
  const char* name;
  std::string text;
  std::string out;
  std::function<void(Dispatcher&)> check;
};

class MethodTable : public Dispatcher, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(MethodTable, PrintsItsLinesAndDoesItsSteps) {
  const MethodCase& c = GetParam();
  send(c.text);
  EXPECT_EQ(log.out(), c.out);
  EXPECT_EQ(log.err(), "");
  c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Dispatcher, MethodTable,
    ::testing::Values(
        MethodCase{"save_email", R"({"method_name":"save_email","payload":{"email":"t@school.example"}})",
                   "Incoming Incoming { method_name: \"save_email\", payload: Object {\"email\": "
                   "String(\"t@school.example\")} }Saving email: t@school.example\n",
                   [](Dispatcher& d) {
                     EXPECT_EQ(d.settings().user_email, "t@school.example");
                     AppConfig expected = base_settings();
                     expected.user_email = "t@school.example";
                     EXPECT_EQ(d.saved_settings(), expected);
                     EXPECT_EQ(d.cells_.key.peek().value, "KEY-OLD");
                   }},
        MethodCase{"save_api_key", R"({"method_name":"save_api_key","payload":{"api_key":"KEY-NEW-77"}})",
                   "Incoming Incoming { method_name: \"save_api_key\", payload: Object {\"api_key\": ***} }"
                   "Saving API KEY: ***\n",
                   [](Dispatcher& d) {
                     EXPECT_EQ(d.settings().api_key, "KEY-NEW-77");
                     EXPECT_EQ(d.saved_settings().api_key, "KEY-NEW-77");
                     EXPECT_EQ(d.saved_settings().user_email, "old@school.example");
                     EXPECT_EQ(d.cells_.key.peek().value, "KEY-NEW-77");
                   }},
        MethodCase{"save_api_key_empty", R"({"method_name":"save_api_key","payload":{"api_key":""}})",
                   "Incoming Incoming { method_name: \"save_api_key\", payload: Object {\"api_key\": ***} }"
                   "Saving API KEY: \n",
                   [](Dispatcher& d) {
                     EXPECT_EQ(d.saved_settings().api_key, "");
                     EXPECT_EQ(d.cells_.key.peek().value, "");
                   }},
        MethodCase{"navigate_main", R"({"method_name":"navigate_main","payload":{}})",
                   "Incoming Incoming { method_name: \"navigate_main\", payload: Object {} }",
                   [](Dispatcher& d) {
                     EXPECT_EQ(d.history(), (std::vector<std::string>{"/tab_new", "/tab_menu"}));
                     EXPECT_EQ(d.saved_settings(), base_settings());
                   }},
        MethodCase{"do_save_project_ok", R"({"method_name":"do_save_project_ok","payload":{}})",
                   "Incoming Incoming { method_name: \"do_save_project_ok\", payload: Object {} }"
                   "SAVE PROJECT > OK\n",
                   [](Dispatcher& d) { EXPECT_EQ(d.history(), (std::vector<std::string>{"/tab_new"})); }},
        MethodCase{"do_save_project", R"({"method_name":"do_save_project","payload":{}})",
                   "Incoming Incoming { method_name: \"do_save_project\", payload: Object {} }"
                   "do_save_project called\n",
                   [](Dispatcher&) { EXPECT_EQ(workspace_calls, std::vector<std::string>{"save_project"}); }},
        MethodCase{"do_back_project", R"({"method_name":"do_back_project","payload":{}})",
                   "Incoming Incoming { method_name: \"do_back_project\", payload: Object {} }"
                   "do_back_project called\n",
                   [](Dispatcher&) { EXPECT_EQ(workspace_calls, std::vector<std::string>{"back_project"}); }},
        MethodCase{"do_open_project",
                   R"({"method_name":"do_open_project","payload":{"path":")" + opened_project + R"("}})",
                   "Incoming Incoming { method_name: \"do_open_project\", payload: Object {\"path\": String(\"" +
                       opened_project + "\")} }Opening " + opened_project + "\n",
                   [](Dispatcher& d) {
                     EXPECT_EQ(d.project().name, "Opened");
                     EXPECT_EQ(d.cells_.file_open.peek().value, opened_project);
                     EXPECT_EQ(d.history(), (std::vector<std::string>{"/tab_new", "/tab_new"}));
                   }}),
    [](const ::testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.name); });

TEST_F(Dispatcher, AMissingFileStillSetsThePathAndShowsTheWorkspace) {
  const std::string missing = (data_folder() / "gone.bvp").string();
  send(R"({"method_name":"do_open_project","payload":[")" + missing + R"("]})", Route::AppMenu);
  EXPECT_EQ(cells_.file_open.peek().value, missing);
  EXPECT_EQ(project(), base_project());
  EXPECT_EQ(history(), (std::vector<std::string>{"/tab_menu", "/tab_new"}));
  EXPECT_THAT(log.err(), HasSubstr("Encrypted project not found"));
}

struct PayloadCase {
  const char* name;
  std::string text;
  std::string err;
};

class PayloadFailure : public Dispatcher, public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(PayloadFailure, WritesItsTextAndDoesNothing) {
  const PayloadCase& c = GetParam();
  send(c.text);
  async::testing::run_pending();
  EXPECT_EQ(log.err(), c.err + "\n");
  // Only the partial "Incoming" line: the method did none of its steps and started no task.
  EXPECT_THAT(log.out(), ::testing::StartsWith("Incoming Incoming { method_name: "));
  EXPECT_EQ(log.out().find('\n'), std::string::npos);
  EXPECT_THAT(workspace_calls, ::testing::IsEmpty());
  EXPECT_THAT(stand_in.requests(), ::testing::IsEmpty());
  EXPECT_EQ(settings(), base_settings());
  EXPECT_EQ(saved_settings(), base_settings());
  EXPECT_EQ(project(), base_project());
  EXPECT_EQ(history(), (std::vector<std::string>{"/tab_new"}));
}

INSTANTIATE_TEST_SUITE_P(
    Dispatcher, PayloadFailure,
    ::testing::Values(
        PayloadCase{"email_as_text", R"({"method_name":"save_email","payload":"t@school.example"})",
                    "Valid Email Payload: invalid type: string \"t@school.example\", expected struct EmailPayload"},
        PayloadCase{"email_missing", R"({"method_name":"save_email","payload":{"mail":"t@school.example"}})",
                    "Valid Email Payload: missing field `email`"},
        PayloadCase{"key_as_number", R"({"method_name":"save_api_key","payload":5})",
                    "Valid API Key Payload: invalid type: integer `5`, expected struct APIKeyPayload"},
        PayloadCase{"key_null", R"({"method_name":"save_api_key","payload":{"api_key":null}})",
                    "Valid API Key Payload: invalid type: null, expected a string"},
        PayloadCase{"path_number", R"({"method_name":"do_open_project","payload":{"path":1}})",
                    "Valid path Payload: invalid type: integer `1`, expected a string"},
        PayloadCase{"delete_empty_array", R"({"method_name":"do_delete_local","payload":[]})",
                    "Valid delete Payload: invalid length 0, expected struct DeletePayload with 1 element"},
        PayloadCase{"save_without_name", R"({"method_name":"do_save_name","payload":{"sid":"SUB_1"}})",
                    "Valid save Payload: missing field `name`"},
        PayloadCase{"save_three_values", R"({"method_name":"do_save_name","payload":["SUB_1","Ann","x"]})",
                    "Valid save Payload: invalid length 3, expected fewer elements in array"},
        PayloadCase{"manual_null", R"({"method_name":"do_manual","payload":null})",
                    "Valid save Payload: invalid type: null, expected struct ManualPayload"}),
    [](const ::testing::TestParamInfo<PayloadCase>& info) { return std::string(info.param.name); });

TEST_F(Dispatcher, PayloadGivenAsAnArrayIsRead) {
  send(R"({"method_name":"save_email","payload":["arr@school.example"]})");
  EXPECT_EQ(log.err(), "");
  EXPECT_THAT(log.out(), ::testing::EndsWith("Saving email: arr@school.example\n"));
  EXPECT_EQ(saved_settings().user_email, "arr@school.example");
}

TEST_F(Dispatcher, NamesOtherThanTheTableAreUnknownAndChangeNothing) {
  const char* names[] = {"do_save_project_cancel", "do_back_project_cancel", "do_open_project_cancel",
                         "do_project_save", "do_project_save_cancel", "do_save_name_cancel", "do_manual_cancel",
                         "Save_Email", "SAVE_API_KEY", "Do_Logout", " do_logout", "do_logout ", "navigate_main\n",
                         "do_save_project_o", "", "do_save_project_ok_"};
  for (std::string name : names) {
    SCOPED_TRACE(name);
    nlohmann::json text = {{"method_name", name}, {"payload", {{"email", "x@y"}, {"api_key", "K"}, {"path", "p"}}}};
    send(text.dump());
    EXPECT_THAT(log.out(), ::testing::EndsWith("} }Unknown IPC method: " + name + "\n"));
    EXPECT_EQ(log.err(), "");
  }
  EXPECT_EQ(settings(), base_settings());
  EXPECT_EQ(saved_settings(), base_settings());
  EXPECT_EQ(project(), base_project());
  EXPECT_THAT(workspace_calls, ::testing::IsEmpty());
  EXPECT_EQ(history(), (std::vector<std::string>{"/tab_new"}));
}

TEST_F(Dispatcher, BadMessagesGetOneLineAndChangeNothing) {
  struct Bad {
    std::string text;
    std::string err;
  };
  const std::string huge_unterminated = R"({"method_name":"save_email","payload":{"email":")" + std::string(6 << 20, 'a');
  const Bad bad[] = {
      {"not json", "Valid Syscall: expected ident at line 1 column 2"},
      {R"({"method_name":"do_logout"})", "Valid Syscall: missing field `payload` at line 1 column 27"},
      {R"({"payload":{}})", "Valid Syscall: missing field `method_name` at line 1 column 14"},
      {R"({"method_name":5,"payload":{}})", "Valid Syscall: invalid type: integer `5`, expected a string at line 1 column 16"},
      {R"("do_logout")", "Valid Syscall: invalid type: string \"do_logout\", expected struct Incoming at line 1 column 11"},
      {R"(["do_logout"])", "Valid Syscall: invalid length 1, expected struct Incoming with 2 elements at line 1 column 13"},
      {R"({"method_name":"do_logout","payload":{}} x)", "Valid Syscall: trailing characters at line 1 column 42"},
      {"", "Valid Syscall: EOF while parsing a value at line 1 column 0"},
      {huge_unterminated, "Valid Syscall: EOF while parsing a string at line 1 column " +
                              std::to_string(huge_unterminated.size())},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text.substr(0, 60));
    send(b.text);
    EXPECT_EQ(log.err(), b.err + "\n");
    EXPECT_EQ(log.out(), "");
  }
  EXPECT_EQ(settings(), base_settings());
  EXPECT_EQ(saved_settings(), base_settings());
  EXPECT_EQ(cells_.key.peek().value, "KEY-OLD");
  EXPECT_EQ(history(), (std::vector<std::string>{"/tab_new"}));
}

TEST_F(Dispatcher, HugeMessagesAreHandledWhole) {
  // Several megabytes in the payload of an unknown method and in a saved address.
  const std::string big(4 << 20, 'x');
  send(nlohmann::json{{"method_name", "do_project_save"}, {"payload", {{"blob", big}}}}.dump());
  EXPECT_THAT(log.out(), ::testing::EndsWith("Unknown IPC method: do_project_save\n"));
  EXPECT_EQ(saved_settings(), base_settings());

  send(nlohmann::json{{"method_name", "save_email"}, {"payload", {{"email", big}}}}.dump());
  EXPECT_EQ(log.err(), "");
  EXPECT_EQ(saved_settings().user_email, big);
}

TEST_F(Dispatcher, TheArrayFormOfTheWholeMessageIsAMessageToo) {
  send(R"(["save_email", {"email": "a@b.example"}])");
  EXPECT_EQ(log.err(), "");
  EXPECT_EQ(saved_settings().user_email, "a@b.example");
}

TEST_F(Dispatcher, SavingAKeyWithAnEmptyProjectFolderCompletesAndFillsIt) {
  AppConfig empty_folder = base_settings();
  empty_folder.project_folder = "";
  APP_CONFIG.replace(empty_folder);
  send(R"({"method_name":"save_api_key","payload":{"api_key":"KEY-2"}})");
  EXPECT_THAT(log.out(), ::testing::EndsWith("Saving API KEY: ***\n"));
  EXPECT_EQ(settings().project_folder, data_folder().string());
  EXPECT_EQ(saved_settings().project_folder, data_folder().string());
  EXPECT_EQ(saved_settings().api_key, "KEY-2");
}

TEST_F(Dispatcher, LogoutKeepsTheAddressEmptiesTheKeyAndShowsTheLogin) {
  send(R"({"method_name":"do_logout","payload":{}})", Route::AppMenu);
  EXPECT_THAT(log.out(), ::testing::EndsWith("Logged out, API key cleared.\n"));
  EXPECT_EQ(log.err(), "");
  const AppConfig saved = saved_settings();
  EXPECT_EQ(saved.api_key, "");
  EXPECT_EQ(saved.user_email, "old@school.example");
  EXPECT_EQ(settings().api_key, "");
  EXPECT_EQ(cells_.key.peek().value, "");
  EXPECT_EQ(history(), (std::vector<std::string>{"/tab_menu", "/"}));
  EXPECT_TRUE(page().exists("[data-page=other]"));
}

TEST_F(Dispatcher, MethodsRunTheSameFromATaskOfThePage) {
  send(R"({"method_name":"do_back_project","payload":{}})", Route::TabNew, "#send_task");
  EXPECT_EQ(log.err(), "");
  EXPECT_EQ(workspace_calls, std::vector<std::string>{"back_project"});
}

TEST_F(Dispatcher, MethodsReachThePageTheyAreGivenWhateverIsCurrent) {
  page();
  log.clear();
  // From the test itself: no page is current here.
  handle_ipc_message(R"({"method_name":"do_back_project","payload":{}})", workspace_page);
  page().flush();
  EXPECT_EQ(log.err(), "");
  EXPECT_EQ(workspace_calls, std::vector<std::string>{"back_project"});
}

TEST_F(Dispatcher, WorkspaceMethodsFromAnotherPageSayOneLineAndDoNothing) {
  struct Case {
    std::string method;
    std::string payload;
    std::string out_lines;
  };
  const Case cases[] = {
      {"do_save_project", "{}", "do_save_project called\n"},
      {"do_back_project", "{}", "do_back_project called\n"},
      {"do_delete_local", R"({"sid":"SUB_1"})", ""},
      {"do_save_name", R"({"sid":"SUB_1","name":"Ann"})", ""},
      {"do_manual", R"({"sid":"SUB_1"})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    send(R"({"method_name":")" + c.method + R"(","payload":)" + c.payload + "}", Route::AppMenu);
    EXPECT_EQ(log.err(), c.method + ": no workspace on this page\n");
    EXPECT_THAT(log.out(), ::testing::EndsWith("} }" + c.out_lines));
  }
  EXPECT_THAT(workspace_calls, ::testing::IsEmpty());
  EXPECT_EQ(history(), (std::vector<std::string>{"/tab_menu"}));
}

TEST_F(Dispatcher, RowMethodsHandTheirPayloadsToTheWorkspace) {
  send(R"({"method_name":"do_manual","payload":{"sid":"SUB_M"}})");
  send(R"({"method_name":"do_delete_local","payload":["SUB_D"]})");
  send(R"({"method_name":"do_save_name","payload":{"name":"Ann Lee","sid":"SUB_S"}})");
  EXPECT_EQ(log.err(), "");
  EXPECT_EQ(workspace_calls, (std::vector<std::string>{"manual SUB_M", "delete_local SUB_D", "save_name SUB_S Ann Lee"}));
}

}  // namespace
}  // namespace tallisk::bridge
