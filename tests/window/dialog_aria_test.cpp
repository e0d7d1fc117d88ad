// The page stays readable by assistive technology: while a dialog is open the dialog library
// hides the rest of the page from it, and whatever order dialogs, notices and page renders
// come in, everything is shown again once the dialog has closed.
#include "bridge/dispatcher.hpp"
#include "bridge/listener.hpp"
#include "platform/async/scope.hpp"
#include "tests/standin/standin.hpp"
#include "tests/window/window_harness.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tallisk {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using window::testing::js;
using window::testing::ProgramUnderTest;

ProgramUnderTest* program = nullptr;
// What the program's message handler does; a test may swap it.
bridge::IpcHandler handle_message = bridge::dispatch_message;

window::Window& page() { return program->page(); }
bool page_becomes(const std::string& expression, std::chrono::milliseconds limit = 10s) {
  return window::testing::page_becomes(page(), expression, limit);
}
bool dialog_open(const std::string& title) { return window::testing::dialog_open(page(), title); }

// Every element outside an open dialog that assistive technology is told to skip. The
// notices' close button is hidden from it by their template.
json hidden_outside_dialogs() {
  return window::testing::page_value(
      page(),
      "[...document.querySelectorAll('[aria-hidden], [inert]')].filter(e => "
      "!e.closest('.swal2-container') && "
      "!e.matches('[data-notify=\"dismiss\"]')).map(e => e.outerHTML.slice(0, 120))");
}

bool dialogs_closed() { return page_becomes("!document.querySelector('.swal2-container')"); }

// What a page answering a dialog may also do at that moment.
enum class Also { nothing, notice, page_render };

struct Answer {
  bool confirm;
  Also also = Also::nothing;
};

// The statement every render of the login and menu pages runs (its background), here while a
// dialog is open or closing.
const char* const page_render = "document.body.className = 'bg-blue';";

void give(const Answer& answer) {
  std::string script;
  if (answer.also == Also::page_render) script += page_render;
  script += answer.confirm ? "Swal.getConfirmButton().click();" : "Swal.getCancelButton().click();";
  if (answer.also == Also::notice)
    script += " notify('info', 'top', 'right', 'A notice while the dialog closes');";
  page().evaluate(script);
}

struct DialogFlow {
  std::string name;
  std::string snippet;
  std::vector<Answer> answers;  // one per dialog, in the order they open
};

std::vector<DialogFlow> dialog_flows() {
  const std::vector<std::pair<const char*, std::string>> dialogs{
      {"logout", " askLogout(); "},
      {"new project", " askProjectNew(); "},
      {"back", " askProjectBack(); "},
      {"open project", " askOpenProject('/tmp/Essay.bvp'); "},
      {"delete", " askDeleteLocal('SUB_1'); "},
      {"project save", " askProjectSave(); "},
      // A row whose name can be corrected: the dialog opens only with its input on the page.
      {"name save",
       " if (!document.getElementById('name_SUB_1')) { const input = "
       "document.createElement('input');"
       " input.id = 'name_SUB_1'; input.value = 'Ann'; document.body.appendChild(input); } "
       "askSave('SUB_1'); "},
      {"manual", " askManual('SUB_1'); "},
  };
  std::vector<DialogFlow> flows;
  for (const auto& [name, snippet] : dialogs) {
    flows.push_back({std::string(name) + " confirmed", snippet, {{true}}});
    flows.push_back({std::string(name) + " cancelled", snippet, {{false}}});
  }
  const std::string one_after_another =
      " bridgeConfirm('Are you sure?', 'First').then(() => askLogout()); ";
  flows.push_back({"a dialog right after another", one_after_another, {{true}, {true}}});
  flows.push_back(
      {"a dialog right after another, both cancelled", one_after_another, {{false}, {false}}});
  flows.push_back(
      {"a notice while the dialog closes", " askProjectBack(); ", {{true, Also::notice}}});
  flows.push_back(
      {"a page render while the dialog is open", " askLogout(); ", {{true, Also::page_render}}});
  flows.push_back({"a page render, then a second dialog",
                   one_after_another,
                   {{true, Also::page_render}, {false, Also::notice}}});
  return flows;
}

class DialogAria : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    program = ProgramUnderTest::start(
                  {.parts = {.ipc_handler =
                                 [](const bridge::PageMessage& message, const ui::Owner& page) {
                                   handle_message(message, page);
                                 }}})
                  .release();
  }
  static void TearDownTestSuite() {
    handle_message = bridge::dispatch_message;
    delete program;
    program = nullptr;
  }

  void SetUp() override {
    if (program == nullptr) GTEST_SKIP() << "no display";
    ASSERT_TRUE(page_becomes(
        "typeof notify_close === 'function' && document.querySelector('[data-page]')", 20s))
        << "the page never became ready";
  }
};

TEST_F(DialogAria, EveryBridgeDialogShowsThePageAgainWhenItCloses) {
  // The answers go nowhere: only what the page shows counts here.
  handle_message = [](const bridge::PageMessage&, const ui::Owner&) {};
  for (const DialogFlow& flow : dialog_flows()) {
    SCOPED_TRACE(flow.name);
    async::Scope scope;
    scope.spawn(bridge::ipc_listener(flow.snippet, program->root()));
    for (std::size_t i = 0; i < flow.answers.size(); ++i) {
      SCOPED_TRACE("dialog " + std::to_string(i + 1));
      ASSERT_TRUE(dialog_open("Are you sure?"));
      // Open, it hides the page: the check below would see a page never hidden as well.
      ASSERT_TRUE(
          page_becomes("document.getElementById('main').getAttribute('aria-hidden') === 'true'"));
      // The next dialog of the flow must be a new one.
      page().evaluate("document.querySelector('.swal2-popup').dataset.answered = '1'");
      give(flow.answers[i]);
      if (i + 1 < flow.answers.size()) {
        ASSERT_TRUE(page_becomes("document.querySelector('.swal2-popup:not([data-answered])')"));
      }
    }
    ASSERT_TRUE(dialogs_closed());
    EXPECT_EQ(hidden_outside_dialogs(), json::array());
  }
  page().evaluate("notify_close();");
  handle_message = bridge::dispatch_message;
}

TEST_F(DialogAria, LoggingInAndOutLeavesThePageReadable) {
  namespace endpoint = standin::endpoint;
  // A wrong password first: its notice, then the password dialog again.
  program->service().set_answers(
      endpoint::verify_otp, {{.body = R"({"code": 1, "message": "Wrong one-time password"})"}, {}});
  handle_message = bridge::dispatch_message;
  ASSERT_TRUE(
      page_becomes("document.querySelector('#main [data-page]').dataset.page === 'LoginForm'"));

  page().evaluate("document.querySelector('#main button.btn-warning').click()");
  ASSERT_TRUE(dialog_open("OTP Login"));
  page().evaluate(
      "document.getElementById('emailInput').value = 'ada@example.org'; "
      "Swal.getConfirmButton().click();");
  for (const char* password : {"000000", "482916"}) {
    SCOPED_TRACE(password);
    ASSERT_TRUE(dialog_open("Enter OTP"));
    ASSERT_TRUE(page_becomes("!document.querySelector('.swal2-popup[data-answered]')"));
    page().evaluate(
        "document.querySelector('.swal2-popup').dataset.answered = '1'; "
        "document.getElementById('otpInput').value = " +
        js(password) +
        "; "
        "Swal.getConfirmButton().click();");
    if (std::string(password) == "000000") {
      ASSERT_TRUE(
          page_becomes("[...document.querySelectorAll('[data-notify=\"container\"]')].some(n => "
                       "n.textContent.includes('Wrong one-time password'))"));
    }
  }
  ASSERT_TRUE(
      page_becomes("document.querySelector('#main [data-page]').dataset.page === 'AppMenu'"));
  ASSERT_TRUE(dialogs_closed());
  EXPECT_EQ(hidden_outside_dialogs(), json::array()) << "after the login";

  page().evaluate("document.querySelector('#toolbar button[title=\"Logout\"]').click()");
  ASSERT_TRUE(dialog_open("Are you sure?"));
  page().evaluate("Swal.getConfirmButton().click()");
  ASSERT_TRUE(
      page_becomes("document.querySelector('#main [data-page]').dataset.page === 'LoginForm'"));
  ASSERT_TRUE(dialogs_closed());
  EXPECT_EQ(hidden_outside_dialogs(), json::array()) << "after the logout";
}

}  // namespace
}  // namespace tallisk
