// The whole program in its real window against the stand-in service: start-up and the page
// head, the notices and the information dialog, the bridge's dialogs and listeners, and the
// navigation rules, all driven through page script. Start-up sets process-wide values once,
// so one program window serves every test here.
#include "bridge/listener.hpp"
#include "bridge/notify.hpp"
#include "bridge/page_helpers.hpp"
#include "platform/async/scope.hpp"
#include "platform/crypto/gzip.hpp"
#include "platform/fs/files.hpp"
#include "platform/fs/testing/modes.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/runtime.hpp"
#include "platform/window/page_origin.hpp"
#include "store/sealed_file_testing.hpp"
#include "tests/window/output_capture.hpp"
#include "tests/window/standin_surroundings.hpp"
#include "tests/window/window_harness.hpp"
#include "view/login.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tallisk {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using window::testing::js;
using window::testing::OutputTee;
using window::testing::wait_for;

// There is one instance per suite; it owns the running program and the lists its callbacks fill.
struct Program {
  std::unique_ptr<window::testing::ProgramUnderTest> running;
  std::vector<std::string> opened;     // outside addresses handed to the browser
  std::vector<std::string> refused;    // every navigation the view refused, handed or not
  std::vector<std::string> delivered;  // what the listeners handed to the dispatcher
};

// This pointer is global so the callbacks and free helpers can reach it; it stays null when
// start-up fails, which makes each SetUp skip.
Program* program = nullptr;

window::Window& page() { return program->running->page(); }
OutputTee& output() { return program->running->output(); }
OutputTee& page_console() { return program->running->errors(); }
std::vector<std::string>& delivered() { return program->delivered; }

// Where the program's message handler sends what the listeners hand over; a test may swap it.
std::function<void(std::string_view text)> handle_message;

// The dispatcher's place: what the listeners hand over is kept for the test.
void record_messages() {
  // Restores the default handler; tests that swap handle_message call this when they finish.
  handle_message = [](std::string_view text) { program->delivered.emplace_back(text); };
}

// Runs the page helpers as a page of the program's root view would.
void in_page(const std::function<void()>& call) { program->running->root().within(call); }

// A listener of the program's root view, as one of its pages would start it.
asio::awaitable<void> listener(std::string snippet) {
  // The listener runs the snippet in the page and hands each message to the program's handler,
  // which forwards to handle_message.
  return bridge::ipc_listener(std::move(snippet), program->running->root());
}

std::optional<json> page_try(const std::string& expression) {
  return window::testing::page_try(page(), expression);
}

json page_value(const std::string& expression) {
  return window::testing::page_value(page(), expression);
}

bool page_becomes(const std::string& expression, std::chrono::milliseconds limit = 10s) {
  return window::testing::page_becomes(page(), expression, limit);
}

// Builds the exact JSON text the handler receives, so expectations compare dumped strings.
std::string message(const std::string& method, const json& payload = json::object()) {
  return json{{"method_name", method}, {"payload", payload}}.dump();
}

class ProgramWindow : public ::testing::Test {
 protected:
  // Starts the program once, because start-up sets values for the whole process.
  static void SetUpTestSuite() {
    // Permissive, so that only the program itself can make its data folder private.
    ::umask(022);
    // The callbacks capture the raw pointer; release keeps the object at the same address, so the
    // pointer stays valid in the global.
    auto made = std::make_unique<Program>();
    Program* reach = made.get();
    made->running = window::testing::ProgramUnderTest::start(
        {.asset_folder = {},
         .open_external = [reach](const std::string& uri) { reach->opened.push_back(uri); },
         .on_refused = [reach](const std::string& uri) { reach->refused.push_back(uri); },
         .page_console = true,
         .parts = {.ipc_handler = [](const bridge::PageMessage& message, const ui::Owner&) {
           // handle_message is read on every message, so a test that swaps it affects only later
           // messages.
           handle_message(message.text);
         }}});
    // On failure the global stays null and every test skips.
    if (!made->running) return;
    program = made.release();
    record_messages();
  }

  static void TearDownTestSuite() {
    if (program == nullptr) return;
    delete program;
    program = nullptr;
  }

  // Waits until the page head's libraries and a routed page exist, then clears what earlier tests
  // delivered.
  void SetUp() override {
    if (program == nullptr) GTEST_SKIP() << "no display";
    // The page's notice functions exist once the page head's libraries have run.
    ASSERT_TRUE(page_becomes(
        "typeof notify_close === 'function' && document.querySelector('[data-page]')", 20s))
        << "the page never became ready";
    program->delivered.clear();
  }

  // Closes any dialog and notice left open, so the next test starts with a bare page.
  void TearDown() override {
    if (program == nullptr) return;
    page().evaluate("Swal.close(); notify_close();");
    page_becomes("!document.querySelector('.swal2-container')");
  }
};

// ---- start-up ---------------------------------------------------------------------------

struct HeadElement {
  // The lowercase tag name.
  const char* tag;
  // A text the element's content or address holds.
  const char* holds;
};

TEST_F(ProgramWindow, StartsOnTheLoginRouteWithThePageHeadAndTheSampleProject) {
  // The program starts on the login route.
  EXPECT_EQ(page_value("document.querySelector('#main [data-page]').dataset.page"), "LoginForm");
  EXPECT_TRUE(window::is_own_origin(page().address())) << page().address();
  // The window is the pages' script host.
  EXPECT_EQ(program->running->main_window().runtime().find_context<window::ScriptHost*>(), &page());

  // The page's console reaches us only through the web view's process.
  EXPECT_TRUE(wait_for(
      [] { return page_console().contains("CONSOLE LOG Global JS functions loaded.\n"); }, 10s))
      << "the page script's line never showed";

  // The expected order of #main's first twelve children.
  const HeadElement head[] = {
      {"style", "Paper Dashboard"},
      {"link", "/css?family=Montserrat:400,700,200"},
      {"style", "Bootstrap  v5.3.3"},
      {"link", "/ajax/libs/font-awesome/6.4.0/css/all.min.css"},
      {"style", "swal2"},
      {"script", "jQuery v3.7.1"},
      {"script", "Sweetalert2"},
      {"style", ".line-dec"},
      {"script", "Bootstrap v5.3.3"},
      {"script", "notifyClose"},
      {"div", "LoginForm"},
      {"script", "Global JS functions loaded."},
  };
  // For a link the text is its href, for a div its data-page, and otherwise its text content, so
  // each holds entry is matched against the part that identifies it.
  const json shown = page_value(
      "[...document.getElementById('main').children].slice(0, 12).map(e => ({tag: "
      "e.tagName.toLowerCase(), rel: e.getAttribute('rel'), text: e.tagName === 'LINK' ? "
      "e.getAttribute('href') : e.tagName === 'DIV' ? (e.dataset.page || '') : e.textContent}))");
  ASSERT_EQ(shown.size(), std::size(head));
  for (std::size_t i = 0; i < std::size(head); ++i) {
    SCOPED_TRACE("head element " + std::to_string(i + 1));
    EXPECT_EQ(shown[i]["tag"], head[i].tag);
    EXPECT_NE(shown[i]["text"].get<std::string>().find(head[i].holds), std::string::npos)
        << shown[i]["text"].get<std::string>().substr(0, 200);
    if (std::string_view(head[i].tag) == "link") {
      EXPECT_EQ(shown[i]["rel"], "stylesheet");
      EXPECT_EQ(shown[i]["text"], program->running->service().origin() + head[i].holds)
          << "on the configured host";
    }
  }

  // The data folder sits under XDG_DATA_HOME.
  const std::filesystem::path data =
      program->running->xdg_data_home() / "brisvel" / "Tallisk" / "data";
  EXPECT_EQ(program->running->data_folder(), data.string());
  EXPECT_TRUE(output().contains("Data directory: " + data.string() + "\n"));
  // The mode is 0700 despite the suite's umask of 022, so the program itself restricted the
  // folder.
  EXPECT_EQ(fs::testing::mode_of(data.string()), 0700);
  EXPECT_EQ(fs::testing::mode_of((program->running->xdg_data_home() / "brisvel").string()), 0700);

  // Written sealed: the raw cipher and gzip give back the sample project's JSON.
  auto file = fs::read_file((data / "Sample Assessment.bvp").string());
  ASSERT_TRUE(file) << file.error().text;
  ASSERT_FALSE(file->empty());
  // A first byte other than '{' shows the file is not plain JSON.
  EXPECT_NE(file->front(), '{');
  auto opened = store::testing::decrypt(*file);
  ASSERT_TRUE(opened) << opened.error();
  auto plain = crypto::gunzip(*opened);
  ASSERT_TRUE(plain) << plain.error();
  // With exceptions off, malformed text gives a discarded value rather than an object, so the next
  // assert fails instead of throwing.
  const json project = json::parse(plain->begin(), plain->end(), nullptr, false);
  ASSERT_TRUE(project.is_object());
  EXPECT_EQ(project["name"], "Sample Assessment");

  EXPECT_FALSE(window::testing::save_page_screenshot(page(), "login").empty());
}

// ---- notices and the information dialog -------------------------------------------------

struct NoticeText {
  const char* name;
  std::string html;      // what the program passes (the helpers take HTML)
  std::string rendered;  // the innerHTML the page then shows
};

// Texts that would break out of the snippet's string literal, or run, if pasted unescaped.
// A page global that any of them could set stays unset.
const std::vector<NoticeText>& notice_texts() {
  // Built once, on first use.
  static const std::vector<NoticeText> texts{
      {"quotes", R"(single ' and double " quotes)", R"(single ' and double " quotes)"},
      {"double-quote breakout", R"(x"); window.__injected = 'double'; ("y)",
       R"(x"); window.__injected = 'double'; ("y)"},
      {"single-quote breakout", R"(x'); window.__injected = 'single'; ('y)",
       R"(x'); window.__injected = 'single'; ('y)"},
      {"backtick and template",
       "`); window.__injected = 'tick'; (` ${window.__injected = 'dollar'} $& $1",
       "`); window.__injected = 'tick'; (` ${window.__injected = 'dollar'} $&amp; $1"},
      {"backslashes", R"(C:\new\table \" \\ end\)", R"(C:\new\table \" \\ end\)"},
      {"line breaks", "first\nsecond\r\nthird\rfourth", "first\nsecond\nthird\nfourth"},
      {"line separators", "a\u2028b\u2029c", "a\u2028b\u2029c"},
      {"script end tag", "before</script>after", "beforeafter"},
      {"escaped script", "&lt;/script&gt;&lt;script&gt;window.__injected = 'script'&lt;/script&gt;",
       "&lt;/script&gt;&lt;script&gt;window.__injected = 'script'&lt;/script&gt;"},
      {"escaped image", "&lt;img src=x onerror=\"window.__injected = 'img'\"&gt;",
       "&lt;img src=x onerror=\"window.__injected = 'img'\"&gt;"},
      {"markup", "<b>bold</b> and <i>italic</i>", "<b>bold</b> and <i>italic</i>"},
  };
  return texts;
}

// Every notice's type class and message HTML, in page order.
json notices() {
  // Each notice's container className and its message innerHTML.
  return page_value(
      "[...document.querySelectorAll('[data-notify=\"container\"]')].map(e => ({cls: e.className, "
      "html: e.querySelector('[data-notify=\"message\"]').innerHTML}))");
}

// Requires the exact HTML and a class containing "alert-" plus kind; for example, "danger" matches
// a class holding "alert-danger".
bool has_notice(const json& shown, const std::string& html, const std::string& kind) {
  return std::any_of(shown.begin(), shown.end(), [&](const json& notice) {
    return notice["html"] == html &&
           notice["cls"].get<std::string>().find("alert-" + kind) != std::string::npos;
  });
}

TEST_F(ProgramWindow, NoticesShowTheirTextAsPassedAndRunNothing) {
  // Text i uses kind i % 5, so the eleven texts cycle through the kinds; for example, text 5
  // ("line breaks") gets "success".
  const std::vector<std::string> kinds{"success", "info", "warning", "danger", "error"};
  in_page([&] {
    for (std::size_t i = 0; i < notice_texts().size(); ++i) {
      bridge::notify(kinds[i % kinds.size()], notice_texts()[i].html);
      // Each text also goes out as a lasting info notice prefixed "perm ".
      bridge::notify_perm("info", "perm " + notice_texts()[i].html);
    }
  });
  // Eleven texts, each sent twice, make 22 notices.
  const std::size_t count = 2 * notice_texts().size();
  ASSERT_TRUE(page_becomes("document.querySelectorAll('[data-notify=\"container\"]').length === " +
                           std::to_string(count)))
      << notices().dump(1);
  const json shown = notices();
  for (std::size_t i = 0; i < notice_texts().size(); ++i) {
    const NoticeText& text = notice_texts()[i];
    SCOPED_TRACE(text.name);
    EXPECT_TRUE(has_notice(shown, text.rendered, kinds[i % kinds.size()])) << shown.dump(1);
    EXPECT_TRUE(has_notice(shown, "perm " + text.rendered, "info")) << shown.dump(1);
  }
  // None of the texts ran script.
  EXPECT_EQ(page_value("typeof window.__injected"), "undefined");

  // The passing notices close by themselves; the lasting ones stay until closed.
  ASSERT_TRUE(page_becomes("document.querySelectorAll('[data-notify=\"container\"]').length === " +
                               std::to_string(notice_texts().size()),
                           20s));
  // Only the lasting notices remain once the passing ones have closed.
  for (const json& notice : notices()) {
    EXPECT_TRUE(notice["html"].get<std::string>().starts_with("perm ")) << notice.dump();
  }
  in_page([] { bridge::notify_close(); });
  EXPECT_TRUE(page_becomes("!document.querySelector('[data-notify=\"container\"]')"));
}

TEST_F(ProgramWindow, TheInformationDialogShowsItsHtmlAsPassedAndRunsNothing) {
  for (const NoticeText& text : notice_texts()) {
    SCOPED_TRACE(text.name);
    in_page([&] { bridge::show_info(text.html); });
    // The element that holds the dialog's message HTML.
    const std::string body =
        "document.querySelector('.swal2-html-container > div.mb-3.text-start')";
    // Waits for a visible dialog whose body holds exactly the rendered HTML; on failure it prints
    // the body's HTML if it can be read.
    ASSERT_TRUE(page_becomes("Swal.isVisible() && " + body + " && " + body +
                             ".innerHTML === " + js(text.rendered)))
        << page_try(body + " && " + body + ".innerHTML").value_or(json()).dump();
    EXPECT_EQ(page_value("document.querySelector('.swal2-title').textContent"), " Information");
    EXPECT_EQ(page_value("document.querySelector('.swal2-title i').className"), "fa-solid fa-info");
    EXPECT_EQ(page_value("Swal.getConfirmButton().textContent"), "Ok");
    EXPECT_FALSE(page_value("Swal.getCancelButton().checkVisibility()").get<bool>());
    // The dialog is closed before the next text, so each check sees one dialog.
    page().evaluate("Swal.getConfirmButton().click()");
    ASSERT_TRUE(page_becomes("!document.querySelector('.swal2-container')"));
  }
  EXPECT_EQ(page_value("typeof window.__injected"), "undefined");
}

// ---- dialogs and listeners --------------------------------------------------------------

// A snippet that also leaves a way to send a last message on the same run: once it arrives,
// whatever the dialog's answer sent before it has arrived too.
std::string with_sentinel(const std::string& snippet, const std::string& name) {
  // For example, (" askLogout(); ", "__sentinel") appends " window.__sentinel = () =>
  // call_native('__sentinel', {}); ".
  return snippet + " window." + name + " = () => call_native('" + name + "', {}); ";
}

bool dialog_open(const std::string& title) { return window::testing::dialog_open(page(), title); }

void answer_dialog(bool confirm) {
  page().evaluate(confirm ? "Swal.getConfirmButton().click()" : "Swal.getCancelButton().click()");
}

// Sends the sentinel and waits until the handler has it.
bool settle(const std::string& name) {
  // Waits for the dialog to close first, so the answer's messages are sent before the sentinel.
  EXPECT_TRUE(page_becomes("!document.querySelector('.swal2-container')"));
  page().evaluate(name + "()");
  // The sentinel being the last message means everything the answer sent came before it.
  return wait_for([&] { return !delivered().empty() && delivered().back() == message(name); }, 10s);
}

struct DialogCase {
  const char* name;
  std::string snippet;
  // A part of the text the dialog must contain.
  const char* body;
  bool confirm;
  // The messages expected before the sentinel; cancelling a logout sends none.
  std::vector<std::string> sent;
};

TEST_F(ProgramWindow, EachDialogsAnswerReachesTheHandlerInOrder) {
  const DialogCase cases[] = {
      {"new project confirmed",
       " askProjectNew(); ",
       "Want to proceed with this selection? You wont be able to change the references after this.",
       true,
       {message("do_save_project"), message("do_save_project_ok")}},
      {"new project cancelled",
       " askProjectNew(); ",
       "Want to proceed with this selection?",
       false,
       {message("do_save_project_cancel")}},
      {"logout cancelled",
       " askLogout(); ",
       "Want to logout from the application? This will remove your saved API key.",
       false,
       {}},
      {"logout confirmed", " askLogout(); ", "Want to logout", true, {message("do_logout")}},
      {"back cancelled",
       " askProjectBack(); ",
       "Want to go back to Main Menu? You will lose any unsaved progress.",
       false,
       {message("do_back_project_cancel")}},
      {"back confirmed",
       " askProjectBack(); ",
       "Want to go back",
       true,
       {message("do_back_project")}},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    delivered().clear();
    // The scope ends at the end of each iteration, which ends that case's listener before the next
    // one starts.
    async::Scope scope;
    scope.spawn(listener(with_sentinel(c.snippet, "__sentinel")));
    ASSERT_TRUE(dialog_open("Are you sure?"));
    EXPECT_NE(page_value("document.querySelector('.swal2-html-container').textContent")
                  .get<std::string>()
                  .find(c.body),
              std::string::npos);
    // Every dialog here has the same key icon and the same Yes and Cancel buttons.
    EXPECT_EQ(
        page_value(
            "[document.querySelector('.swal2-title i').className, "
            "Swal.getConfirmButton().textContent, Swal.getCancelButton().textContent, "
            "['btn', 'btn-success'].every(c => Swal.getConfirmButton().classList.contains(c)), "
            "['btn', 'btn-danger'].every(c => Swal.getCancelButton().classList.contains(c))]"),
        json({"fa-solid fa-key", "Yes", "Cancel", true, true}));
    answer_dialog(c.confirm);
    ASSERT_TRUE(settle("__sentinel")) << ::testing::PrintToString(delivered());
    // The answer's messages, followed by the sentinel.
    std::vector<std::string> expected = c.sent;
    expected.push_back(message("__sentinel"));
    EXPECT_EQ(delivered(), expected);
  }
}

TEST_F(ProgramWindow, TheListenerLogsEachMessageAroundTheHandler) {
  // Output before this point belongs to earlier tests; since(mark) sees only this test's lines.
  const std::size_t mark = output().text().size();
  // Logging from inside the handler places its line between "Received" and "After Received".
  handle_message = [](std::string_view text) {
    program->delivered.emplace_back(text);
    log::out("handled {}", text);
  };
  // The destructor restores the default handler even when an assertion returns early.
  struct Restore {
    ~Restore() { record_messages(); }
  } restore;
  async::Scope scope;
  scope.spawn(listener(" askProjectNew(); "));
  ASSERT_TRUE(dialog_open("Are you sure?"));
  answer_dialog(true);
  // A confirmed new project sends two messages.
  ASSERT_TRUE(wait_for([] { return delivered().size() == 2; }, 10s));
  // The three lines expected around each handled message.
  auto around = [](const std::string& sent) {
    return "Received: " + sent + "\nhandled " + sent + "\nAfter Received\n";
  };
  const std::string first_line = around(message("do_save_project"));
  const std::string second_line = around(message("do_save_project_ok"));
  // The lines come through a pipe: give them a moment.
  wait_for([&] { return output().since(mark).find(second_line) != std::string::npos; }, 5s);
  const std::string lines = output().since(mark);
  const std::size_t first = lines.find(first_line);
  const std::size_t second = lines.find(second_line);
  ASSERT_NE(first, std::string::npos) << lines;
  ASSERT_NE(second, std::string::npos) << lines;
  EXPECT_LT(first, second);
}

TEST_F(ProgramWindow, AnApiKeyNeverShowsInTheReceivedLineNorThePageConsole) {
  const std::size_t mark = output().text().size();
  const std::size_t console_mark = page_console().text().size();
  async::Scope scope;
  // The key goes out once through call_native and once through a raw channel.send; both must be
  // masked.
  scope.spawn(listener(
      " call_native('save_api_key', {api_key: 'KEY-4f1e-secret'}); channel.send(JSON.stringify("
      "{method_name: 'save_api_key', payload: {api_key: 'KEY-sent-raw'}})); "));
  ASSERT_TRUE(wait_for([] { return delivered().size() == 2; }, 10s));
  // The handler gets the key; the log does not.
  EXPECT_EQ(delivered()[0], message("save_api_key", {{"api_key", "KEY-4f1e-secret"}}));
  EXPECT_EQ(delivered()[1], message("save_api_key", {{"api_key", "KEY-sent-raw"}}));
  // Waits for the masked Received line twice, once for each message.
  ASSERT_TRUE(wait_for(
      [&] {
        const std::string lines = output().since(mark);
        const std::string line =
            "Received: " + message("save_api_key", {{"api_key", "***"}}) + "\n";
        const std::size_t at = lines.find(line);
        return at != std::string::npos && lines.find(line, at + 1) != std::string::npos;
      },
      5s))
      << output().since(mark);
  // No "KEY-" text appears anywhere in the program's output since the mark.
  EXPECT_EQ(output().since(mark).find("KEY-"), std::string::npos) << output().since(mark);
  // call_native writes its message to the page console, masked too.
  const std::string logged =
      "CONSOLE LOG call_native " + message("save_api_key", {{"api_key", "***"}});
  EXPECT_TRUE(wait_for(
      [&] { return page_console().since(console_mark).find(logged) != std::string::npos; }, 5s))
      << page_console().since(console_mark);
  const std::string console_lines = page_console().since(console_mark);
  EXPECT_EQ(console_lines.find("KEY-"), std::string::npos) << console_lines;
}

// ---- texts from the service ------------------------------------------------------------

// Every notice's message as text, and how many elements the messages hold.
json notice_messages() {
  // Returns the text of each message and the total count of child elements across all messages.
  return page_value(
      "(() => { const m = [...document.querySelectorAll('[data-notify=\"container\"] "
      "[data-notify=\"message\"]')]; "
      "return {texts: m.map(e => e.textContent), elements: m.reduce((n, e) => n + "
      "e.children.length, 0)}; })()");
}

TEST_F(ProgramWindow, MarkupInTheLoginRepliesIsShownAsTextAndRunsNothing) {
  namespace endpoint = standin::endpoint;
  const std::string hostile = R"html(<img src=x onerror="call_native('do_logout',{})">)html";
  // -2 from get-otp: a danger notice, then the password dialog all the same.
  program->running->service().set_answer(
      endpoint::get_otp, {.status = 200, .body = json{{"code", -2}, {"message", hostile}}.dump()});
  // The password check answers -1 with the same markup.
  program->running->service().set_answer(
      endpoint::verify_otp,
      {.status = 200, .body = json{{"code", -1}, {"message", hostile}}.dump()});
  struct Restore {
    ~Restore() {
      program->running->service().set_answers(standin::endpoint::get_otp, {});
      program->running->service().set_answers(standin::endpoint::verify_otp, {});
    }
  } restore;
  // One notice whose text is the markup itself and which holds no elements, so the markup was
  // shown as text.
  const json shown_as_text = {{"texts", {hostile}}, {"elements", 0}};

  async::Scope scope;
  // Built as the login page builds it, with the addresses the root view provides.
  const std::string script =
      program->running->root().within([] { return otp_login_script("t@school.example"); });
  scope.spawn(listener(with_sentinel(script, "__sentinel")));
  ASSERT_TRUE(dialog_open("OTP Login"));
  answer_dialog(true);
  ASSERT_TRUE(dialog_open("Enter OTP"));
  ASSERT_TRUE(page_becomes("document.querySelector('[data-notify=\"container\"]')"));
  EXPECT_EQ(notice_messages(), shown_as_text);
  EXPECT_FALSE(window::testing::save_page_screenshot(page(), "service-markup-notice",
                                                     {.shows = {}, .without_notices = false})
                   .empty());

  in_page([] { bridge::notify_close(); });
  ASSERT_TRUE(page_becomes("!document.querySelector('[data-notify=\"container\"]')"));
  // With the answer set above, any code is taken as wrong.
  page().evaluate("document.getElementById('otpInput').value = '000000'");
  answer_dialog(true);
  // A wrong password: the service's message, and the dialog again.
  ASSERT_TRUE(page_becomes("document.querySelector('[data-notify=\"container\"]')"));
  EXPECT_EQ(notice_messages(), shown_as_text);
  ASSERT_TRUE(dialog_open("Enter OTP"));
  answer_dialog(false);

  ASSERT_TRUE(settle("__sentinel")) << ::testing::PrintToString(delivered());
  const std::string save_email = message("save_email", {{"email", "t@school.example"}});
  // Two save_email messages and the sentinel, with no do_logout, so the markup's onerror never
  // ran.
  EXPECT_EQ(delivered(), (std::vector<std::string>{save_email, save_email, message("__sentinel")}));
}

struct OpenCase {
  const char* name;
  std::string argument;  // the literal inside askOpenProject('...')
  std::string shown;     // the bold name in the dialog, as text
  std::string path;      // what confirming sends
};

TEST_F(ProgramWindow, OpeningAProjectShowsItsNameAsTextAndSendsThePathWithoutQuotes) {
  // Each case's shown value is the bold text the dialog must display as text with no child
  // elements, and path is what confirming must send.
  const OpenCase cases[] = {
      {"quoted path with markup", R"("/tmp/<b>x</b>.bvp")", "b>", "/tmp/<b>x</b>.bvp"},
      {"quoted markup name", R"("/tmp/<img src=x onerror=window.__injected=1>.bvp")",
       "<img src=x onerror=window.__injected=1>",
       "/tmp/<img src=x onerror=window.__injected=1>.bvp"},
      {"unquoted path", "/home/t/Term 1 Essay.bvp", "Term 1 Essay", "/home/t/Term 1 Essay.bvp"},
      {"windows path", R"("C:\\Users\\t\\Essay.bvp")", "Essay", R"(C:\Users\t\Essay.bvp)"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    delivered().clear();
    async::Scope scope;
    // The argument goes inside a single-quoted literal.
    scope.spawn(listener(" askOpenProject('" + c.argument + "'); "));
    ASSERT_TRUE(dialog_open("Are you sure?"));
    const json bold = page_value(
        "[...document.querySelectorAll('.swal2-html-container b')].map(b => ({text: b.textContent, "
        "elements: b.children.length}))");
    // Exactly one bold element, holding text only.
    ASSERT_EQ(bold.size(), 1u) << bold.dump();
    EXPECT_EQ(bold[0]["text"], c.shown);
    EXPECT_EQ(bold[0]["elements"], 0);
    EXPECT_EQ(page_value("document.querySelector('.swal2-html-container').textContent"),
              "Opening this " + c.shown +
                  " will override your current project. Any unsaved progress will be lost.");
    answer_dialog(true);
    ASSERT_TRUE(wait_for([] { return !delivered().empty(); }, 10s));
    EXPECT_EQ(delivered(),
              std::vector<std::string>{message("do_open_project", {{"path", c.path}})});
  }
  EXPECT_EQ(page_value("typeof window.__injected"), "undefined");
}

// Each scope stands for one page with its own listener.
TEST_F(ProgramWindow, TwoListenersAtOnceEachGetOnlyTheirOwnRunsMessages) {
  async::Scope first_page;
  async::Scope second_page;
  // Each run defines a global that sends through its own listener.
  first_page.spawn(listener(" window.__from_first = (n) => call_native('first', {n: n}); "));
  second_page.spawn(listener(" window.__from_second = (n) => call_native('second', {n: n}); "));
  ASSERT_TRUE(page_becomes("window.__from_first && window.__from_second"));

  // Each run's last message comes after its others; a run whose messages reached both listeners
  // would have shown each one twice by the time both last ones are in.
  page().evaluate(
      "__from_second(1); __from_first(2); __from_second(3); __from_first('last'); "
      "__from_second('last');");
  // Tells whether the text has reached the handler.
  const auto arrived = [](const std::string& text) {
    return std::find(delivered().begin(), delivered().end(), text) != delivered().end();
  };
  const std::string first_last = message("first", {{"n", "last"}});
  const std::string second_last = message("second", {{"n", "last"}});
  ASSERT_TRUE(wait_for([&] { return arrived(first_last) && arrived(second_last); }, 10s))
      << ::testing::PrintToString(delivered());
  // Removing both last messages and comparing sizes shows each of them arrived exactly once; for
  // example, five delivered leaves three.
  std::vector<std::string> got = delivered();
  std::erase(got, first_last);
  std::erase(got, second_last);
  EXPECT_EQ(delivered().size(), got.size() + 2) << ::testing::PrintToString(delivered());
  // Runs' messages may interleave, so they are sorted before comparing.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got,
            (std::vector<std::string>{message("first", {{"n", 2}}), message("second", {{"n", 1}}),
                                      message("second", {{"n", 3}})}));

  // With the first listener gone, its run's messages go nowhere, and the second's still arrive.
  delivered().clear();
  // Cancelling ends the first listener, and the wait confirms its tasks are gone.
  first_page.cancel();
  ASSERT_TRUE(wait_for([&] { return first_page.task_count() == 0; }, 5s));
  // The second run's last message comes after the first's: by then the first's would be in too.
  page().evaluate("__from_first(4); __from_second(5); __from_second('last');");
  ASSERT_TRUE(wait_for([&] { return arrived(second_last); }, 10s))
      << ::testing::PrintToString(delivered());
  // Only the second run's messages arrive, with nothing from the cancelled first.
  EXPECT_EQ(delivered(), (std::vector<std::string>{message("second", {{"n", 5}}), second_last}));
}

// The dialog outlives its listener, so its answer is sent after no one is listening for it.
TEST_F(ProgramWindow, AnAnswerAfterItsPageWasLeftReachesNoOne) {
  const std::size_t mark = output().text().size();
  async::Scope left_page;
  left_page.spawn(listener(" askProjectBack(); "));
  ASSERT_TRUE(dialog_open("Are you sure?"));
  // Leaving the page ends its tasks; the dialog itself stays open in the page.
  left_page.cancel();
  // Waits until the left page's listener has really ended before answering.
  ASSERT_TRUE(wait_for([&] { return left_page.task_count() == 0; }, 5s));

  async::Scope live_page;
  // A listener with only a sentinel, so anything else it delivered would show.
  live_page.spawn(listener(with_sentinel("", "__after_leaving")));
  ASSERT_TRUE(page_becomes("window.__after_leaving"));
  answer_dialog(true);
  ASSERT_TRUE(settle("__after_leaving")) << ::testing::PrintToString(delivered());
  EXPECT_EQ(delivered(), std::vector<std::string>{message("__after_leaving")});
  // No Received line for the back message, so the ended listener passed nothing on.
  EXPECT_EQ(output().since(mark).find("Received: " + message("do_back_project")),
            std::string::npos);
}

// ---- navigation -------------------------------------------------------------------------

struct Outside {
  const char* name;
  const char* script;
  const char* uri;
  bool handed_to_browser;
};

TEST_F(ProgramWindow, OutsideAddressesLeaveOurPageInPlace) {
  // The marker global and the two links; a real navigation would drop the marker.
  page().evaluate(
      "window.__still_ours = true; document.body.insertAdjacentHTML('beforeend', "
      "'<a id=\"t-link\" href=\"https://example.com/news/1\">news</a>"
      "<a id=\"t-blank\" href=\"https://example.com/privacy\" target=\"_blank\">privacy</a>')");
  ASSERT_TRUE(page_becomes("window.__still_ours && document.getElementById('t-blank')"));
  // Links and window.open are handed to the browser, while a location assignment is refused
  // without being handed out.
  const Outside cases[] = {
      {"link", "document.getElementById('t-link').click()", "https://example.com/news/1", true},
      {"link to a new window", "document.getElementById('t-blank').click()",
       "https://example.com/privacy", true},
      {"window.open", "window.open('https://example.com/feedback/SUB_1', '_blank')",
       "https://example.com/feedback/SUB_1", true},
      {"location assignment", "location.href = 'https://example.com/moved'",
       "https://example.com/moved", false},
  };
  for (const Outside& c : cases) {
    SCOPED_TRACE(c.name);
    page().evaluate(c.script);
    // Tells whether this case's address was handed to the browser.
    auto handed = [&] {
      return std::find(program->opened.begin(), program->opened.end(), c.uri) !=
             program->opened.end();
    };
    if (c.handed_to_browser) {
      EXPECT_TRUE(wait_for(handed, 10s));
    } else {
      // The view hands an address out, or not, before it tells of the refusal.
      EXPECT_TRUE(wait_for(
          [&] {
            return std::find(program->refused.begin(), program->refused.end(), c.uri) !=
                   program->refused.end();
          },
          10s));
      EXPECT_FALSE(handed());
    }
    // The page stays on its own origin and keeps its login page after every case.
    EXPECT_TRUE(window::is_own_origin(page().address())) << page().address();
    EXPECT_EQ(page_value("window.__still_ours === true && !!document.getElementById('main') && "
                         "document.querySelector('#main [data-page]').dataset.page"),
              "LoginForm");
  }
}

}  // namespace
}  // namespace tallisk
