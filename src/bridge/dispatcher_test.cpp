#include "bridge/dispatcher.hpp"

#include "bridge/fake_script_host.hpp"
#include "bridge/listener.hpp"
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
#include <iterator>
#include <optional>
#include <ostream>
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

using Entries = std::vector<ProjectEntries>;

ProjectEntries row(std::string sid, std::string name = "") {
  ProjectEntries entry;
  entry.sid = std::move(sid);
  entry.name = std::move(name);
  return entry;
}

// The cells the app's pages would provide, held by the test so it can read and preset them.
struct Cells {
  Signal<SigApiKeyValue> key{SigApiKeyValue{"KEY-OLD"}};
  Signal<SigFileOpen> file_open;
  Signal<SigRefSaved> ref_saved;
  Signal<SigClassPicked> class_picked{SigClassPicked{true}};
  Signal<Entries> entries;
  Signal<SigTimer> timer;
  Signal<SigElapsed> elapsed;
};
Cells* cells = nullptr;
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

// The workspace page: it alone provides the workspace cells.
Element Workspace() {
  provide_context(cells->ref_saved);
  provide_context(cells->class_picked);
  provide_context(cells->entries);
  provide_context(cells->timer);
  provide_context(cells->elapsed);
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

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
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

  // Starts a listener on the page, as a prompt button does, with the dispatcher as its handler;
  // the log holds only what comes after. Null when no run started.
  testing::FakeScriptHost::Run* listen() {
    fakes.provide<window::ScriptHost*>(&host);
    fakes.provide<IpcHandler>(handle_ipc_message);
    page().click("#listen");
    if (!async::testing::run_until([&] { return host.runs.size() == 1; })) return nullptr;
    log.clear();
    return host.runs[0].get();
  }

  std::vector<std::string> history() { return page().history(); }
  AppConfig saved_settings() { return load_config(data_folder().string(), Notices{}).value(); }
  AppConfig settings() { return APP_CONFIG.copy().value(); }
  ProjectFile project() { return APP_PROJECT.copy().value(); }

  ui::testing::Provided fakes;
  standin::StandinService stand_in;
  Cells cells_;
  log::LogCapture log;
  testing::FakeScriptHost host;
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
      {R"({"method_name":"do_save_project","payload":{}})", "do_save_project called\ncall_save_project called\n"},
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
  EXPECT_FALSE(cells_.ref_saved.peek().value);
  EXPECT_EQ(project(), base_project());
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
                   "do_save_project called\ncall_save_project called\nModify values \"" +
                       (data_folder() / "projects").string() +
                       "\"\nBefore Extract\nExtracting Project ProjectFile { is_ref_saved: true, name: \"Essay 1\", "
                       "class_name: \"7B\", id: \"ASS_1\", created_at: \"1700000000\", class_id: \"CLS_1\", "
                       "submissions: [] }\nProject Saved\n",
                   [](Dispatcher& d) {
                     ProjectFile expected = base_project();
                     expected.is_ref_saved = true;
                     EXPECT_EQ(d.project(), expected);
                     // Plain JSON, not sealed.
                     EXPECT_EQ(read_file(data_folder() / "projects" / "Essay 1.bvp"), *json::to_json(expected));
                     EXPECT_TRUE(d.cells_.ref_saved.peek().value);
                   }},
        MethodCase{"do_back_project", R"({"method_name":"do_back_project","payload":{}})",
                   "Incoming Incoming { method_name: \"do_back_project\", payload: Object {} }"
                   "do_back_project called\n",
                   [](Dispatcher& d) {
                     EXPECT_FALSE(d.project().is_ref_saved);
                     EXPECT_FALSE(d.cells_.class_picked.peek().value);
                     EXPECT_FALSE(d.cells_.ref_saved.peek().value);
                     EXPECT_EQ(d.history(), (std::vector<std::string>{"/tab_new", "/tab_menu"}));
                   }},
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
  cells_.entries.set({row("SUB_1")});
  const PayloadCase& c = GetParam();
  send(c.text);
  async::testing::run_pending();
  EXPECT_EQ(log.err(), c.err + "\n");
  // Only the partial "Incoming" line: the method did none of its steps and started no task.
  EXPECT_THAT(log.out(), ::testing::StartsWith("Incoming Incoming { method_name: "));
  EXPECT_EQ(log.out().find('\n'), std::string::npos);
  EXPECT_EQ(cells_.entries.peek(), Entries{row("SUB_1")});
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

// Each form of a save_api_key payload that page script could send, through the listener: the key
// shows in no line, whether the form is read or refused.
struct KeyFormCase {
  const char* name;
  friend void PrintTo(const KeyFormCase& c, std::ostream* out) { *out << c.name; }
  std::string text;
  std::string received;  // the message as "Received: " shows it
  std::string payload;   // the payload as "Incoming" shows it
  std::string out;       // the method's own lines on standard output
  std::string err;
};

class KeyForms : public Dispatcher, public ::testing::WithParamInterface<KeyFormCase> {};

TEST_P(KeyForms, ShowTheKeyInNoLine) {
  const KeyFormCase& c = GetParam();
  testing::FakeScriptHost::Run* run = listen();
  ASSERT_NE(run, nullptr);
  run->send(c.text);
  ASSERT_TRUE(async::testing::run_until([&] { return log.out().ends_with("After Received\n"); }));

  EXPECT_EQ(log.out(), "Received: " + c.received + "\nIncoming Incoming { method_name: \"save_api_key\", payload: " +
                           c.payload + " }" + c.out + "After Received\n");
  EXPECT_EQ(log.err(), c.err);
  EXPECT_EQ(settings().api_key, c.err.empty() ? "KEY-SECRET-9" : "KEY-OLD");
}

INSTANTIATE_TEST_SUITE_P(
    Dispatcher, KeyForms,
    ::testing::Values(
        KeyFormCase{"object", R"({"method_name":"save_api_key","payload":{"api_key":"KEY-SECRET-9"}})",
                    R"({"method_name":"save_api_key","payload":{"api_key":"***"}})", "Object {\"api_key\": ***}",
                    "Saving API KEY: ***\n", ""},
        KeyFormCase{"array", R"({"method_name":"save_api_key","payload":["KEY-SECRET-9"]})",
                    R"({"method_name":"save_api_key","payload":["***"]})", "Array [String(\"***\")]",
                    "Saving API KEY: ***\n", ""},
        KeyFormCase{"array_in_an_array_message", R"(["save_api_key",["KEY-SECRET-9"]])", R"(["save_api_key",["***"]])",
                    "Array [String(\"***\")]", "Saving API KEY: ***\n", ""},
        KeyFormCase{"text", R"({"method_name":"save_api_key","payload":"KEY-SECRET-9"})",
                    R"({"method_name":"save_api_key","payload":"***"})", "String(\"***\")", "",
                    "Valid API Key Payload: invalid type: string \"***\", expected struct APIKeyPayload\n"},
        KeyFormCase{"text_in_an_array_message", R"(["save_api_key","KEY-SECRET-9"])", R"(["save_api_key","***"])",
                    "String(\"***\")", "",
                    "Valid API Key Payload: invalid type: string \"***\", expected struct APIKeyPayload\n"},
        KeyFormCase{"array_too_long", R"({"method_name":"save_api_key","payload":["KEY-SECRET-9","KEY-SECRET-9"]})",
                    R"({"method_name":"save_api_key","payload":["***","***"]})",
                    "Array [String(\"***\"), String(\"***\")]", "",
                    "Valid API Key Payload: invalid length 2, expected fewer elements in array\n"},
        KeyFormCase{"array_nested", R"({"method_name":"save_api_key","payload":[["KEY-SECRET-9"]]})",
                    R"({"method_name":"save_api_key","payload":[["***"]]})", "Array [Array [String(\"***\")]]", "",
                    "Valid API Key Payload: invalid type: sequence, expected a string\n"}),
    [](const ::testing::TestParamInfo<KeyFormCase>& info) { return std::string(info.param.name); });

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
  EXPECT_FALSE(cells_.ref_saved.peek().value);
  EXPECT_TRUE(cells_.class_picked.peek().value);
  EXPECT_EQ(history(), (std::vector<std::string>{"/tab_new"}));
  EXPECT_FALSE(fs::exists(data_folder() / "projects" / "Essay 1.bvp"));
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

TEST_F(Dispatcher, ConfirmedReferenceSavesThenOksOnTheListenersLines) {
  testing::FakeScriptHost::Run* run = listen();
  ASSERT_NE(run, nullptr);
  run->send(R"({"method_name":"do_save_project","payload":{}})");
  run->send(R"({"method_name":"do_save_project_ok","payload":{}})");
  ASSERT_TRUE(async::testing::run_until([&] { return log.out().find("SAVE PROJECT > OK") != std::string::npos; }));
  page().flush();
  const std::string folder = (data_folder() / "projects").string();
  EXPECT_EQ(log.out(),
            "Received: {\"method_name\":\"do_save_project\",\"payload\":{}}\n"
            "Incoming Incoming { method_name: \"do_save_project\", payload: Object {} }do_save_project called\n"
            "call_save_project called\n"
            "Modify values \"" + folder + "\"\n"
            "Before Extract\n"
            "Extracting Project ProjectFile { is_ref_saved: true, name: \"Essay 1\", class_name: \"7B\", id: "
            "\"ASS_1\", created_at: \"1700000000\", class_id: \"CLS_1\", submissions: [] }\n"
            "Project Saved\n"
            "After Received\n"
            "Received: {\"method_name\":\"do_save_project_ok\",\"payload\":{}}\n"
            "Incoming Incoming { method_name: \"do_save_project_ok\", payload: Object {} }SAVE PROJECT > OK\n"
            "After Received\n");
  EXPECT_EQ(log.err(), "");
  EXPECT_TRUE(cells_.ref_saved.peek().value);
  // The save's notice went to the page as a run of its own, after the listener's.
  ASSERT_EQ(host.runs.size(), 2u);
  EXPECT_THAT(host.runs[1]->script, HasSubstr("saved successfully"));
}

TEST_F(Dispatcher, AQuotedFolderEscapesBackslashesAndQuotes) {
  AppConfig odd = base_settings();
  odd.project_folder = (data_folder() / "projects").string() + "/a\\b\"c";
  APP_CONFIG.replace(odd);
  send(R"({"method_name":"do_save_project","payload":{}})");
  EXPECT_THAT(log.out(), HasSubstr("Modify values \"" + (data_folder() / "projects").string() + "/a\\\\b\\\"c\"\n"));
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
  EXPECT_FALSE(cells_.class_picked.peek().value);
  EXPECT_EQ(history(), (std::vector<std::string>{"/tab_new", "/tab_menu"}));
}

TEST_F(Dispatcher, MethodsReachThePageTheyAreGivenWhateverIsCurrent) {
  page();
  log.clear();
  // From the test itself: no page is current here.
  handle_ipc_message(R"({"method_name":"do_back_project","payload":{}})", workspace_page);
  page().flush();
  EXPECT_EQ(log.err(), "");
  EXPECT_FALSE(cells_.class_picked.peek().value);
  EXPECT_EQ(history(), (std::vector<std::string>{"/tab_new", "/tab_menu"}));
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
  cells_.entries.set({row("SUB_1")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    send(R"({"method_name":")" + c.method + R"(","payload":)" + c.payload + "}", Route::AppMenu);
    EXPECT_EQ(log.err(), c.method + ": no workspace on this page\n");
    EXPECT_THAT(log.out(), ::testing::EndsWith("} }" + c.out_lines));
  }
  async::testing::run_pending();
  EXPECT_EQ(cells_.entries.peek(), Entries{row("SUB_1")});
  EXPECT_THAT(stand_in.requests(), ::testing::IsEmpty());
  EXPECT_EQ(project(), base_project());
  EXPECT_FALSE(fs::exists(data_folder() / "projects" / "Essay 1.bvp"));
  EXPECT_TRUE(cells_.class_picked.peek().value);
  EXPECT_EQ(history(), (std::vector<std::string>{"/tab_menu"}));
}

TEST_F(Dispatcher, RowMethodsStartTheirTasksOnThePagesRows) {
  ProjectEntries deleted = row("SUB_D");
  deleted.is_uploaded = true;
  cells_.entries.set({row("SUB_M"), deleted, row("SUB_S")});

  send(R"({"method_name":"do_manual","payload":{"sid":"SUB_M"}})");
  ASSERT_TRUE(async::testing::run_until([&] { return !cells_.entries.peek().at(0).data.empty(); }));
  EXPECT_EQ(stand_in.requests_to(standin::endpoint::mark).size(), 1u);
  send(R"({"method_name":"do_delete_local","payload":["SUB_D"]})");
  ASSERT_TRUE(async::testing::run_until([&] { return cells_.entries.peek().size() == 2; }));
  EXPECT_EQ(stand_in.requests_to(standin::endpoint::remove_submission).size(), 1u);
  send(R"({"method_name":"do_save_name","payload":{"name":"Ann Lee","sid":"SUB_S"}})");
  ASSERT_TRUE(async::testing::run_until([&] { return cells_.entries.peek().at(1).name == "Ann Lee"; }));
  EXPECT_EQ(log.err(), "");

  const Entries rows = cells_.entries.peek();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].sid, "SUB_M");
  EXPECT_EQ(rows[1].sid, "SUB_S");
  EXPECT_THAT(stand_in.requests_to(standin::endpoint::save_name).at(0).body, HasSubstr("SUB_S"));
}

}  // namespace
}  // namespace tallisk::bridge
