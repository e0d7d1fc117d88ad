// A new user's first session, end to end in the real window against the stand-in service: log
// in by one-time password, the menu with its news and credits, a project folder saved in the
// settings, a restart of the real program that logs in by itself with the saved key, and the
// logout. Only the native folder picker is replaced; everything else is the program's own.
#include "platform/fs/pickers.hpp"
#include "platform/glib/handles.hpp"
#include "store/settings_file.hpp"
#include "tests/standin/standin.hpp"
#include "tests/window/output_capture.hpp"
#include "tests/window/standin_surroundings.hpp"
#include "tests/window/window_harness.hpp"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tallisk {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using window::testing::js;
using window::testing::PipeReader;
using window::testing::wait_for;

const std::string user_email = "ada.teacher+e2e@example.org";
const std::string one_time_password = "482916";
const std::string api_key(standin::usual_api_key);

// The real program binary as a child process, its standard output and error on one pipe.
class ChildProgram {
 public:
  ChildProgram() = default;
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;
  ~ChildProgram() { stop(); }

  // Inherits this process's environment, display and service settings included.
  bool start(const std::string& path) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    const int spawned = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (spawned != 0) {
      pid_ = -1;
      close(ends[0]);
      return false;
    }
    output_.start(ends[0], -1);
    return true;
  }

  // Ends the child (politely first) and waits for it, each step bounded.
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      if (!reaped(5s)) {
        kill(pid_, SIGKILL);
        reaped(5s);
      }
      pid_ = -1;
    }
    output_.stop();
  }

  const PipeReader& output() const { return output_; }

 private:
  bool reaped(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  pid_t pid_ = -1;
  PipeReader output_;
};

// The share of the pixels whose colour differs clearly between two screenshots of the same
// screen; the background lines' animation and text smoothing stay below the threshold.
std::optional<double> differing_share(const std::string& first, const std::string& second) {
  const glib::GObjectPtr<GdkPixbuf> first_image(gdk_pixbuf_new_from_file(first.c_str(), nullptr));
  const glib::GObjectPtr<GdkPixbuf> second_image(gdk_pixbuf_new_from_file(second.c_str(), nullptr));
  GdkPixbuf* a = first_image.get();
  GdkPixbuf* b = second_image.get();
  std::optional<double> share;
  if (a != nullptr && b != nullptr && gdk_pixbuf_get_width(a) == gdk_pixbuf_get_width(b) &&
      gdk_pixbuf_get_height(a) == gdk_pixbuf_get_height(b) &&
      gdk_pixbuf_get_n_channels(a) == gdk_pixbuf_get_n_channels(b) &&
      gdk_pixbuf_get_bits_per_sample(a) == 8 && gdk_pixbuf_get_bits_per_sample(b) == 8) {
    const int width = gdk_pixbuf_get_width(a);
    const int height = gdk_pixbuf_get_height(a);
    const int channels = gdk_pixbuf_get_n_channels(a);
    const guchar* pa = gdk_pixbuf_read_pixels(a);
    const guchar* pb = gdk_pixbuf_read_pixels(b);
    long differing = 0;
    for (int y = 0; y < height; ++y) {
      const guchar* row_a = pa + static_cast<std::ptrdiff_t>(y) * gdk_pixbuf_get_rowstride(a);
      const guchar* row_b = pb + static_cast<std::ptrdiff_t>(y) * gdk_pixbuf_get_rowstride(b);
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) {
          if (std::abs(row_a[x * channels + c] - row_b[x * channels + c]) > 48) {
            ++differing;
            break;
          }
        }
      }
    }
    share = static_cast<double>(differing) / (static_cast<double>(width) * height);
  }
  return share;
}

bool secret_free(const std::string& output) { return output.find(api_key) == std::string::npos; }

class AccountFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user types the folder: a native picker would wait for a person.
    fs::Pickers pickers{
        .folder = [](fs::FolderPickRequest) -> asio::awaitable<std::optional<std::string>> {
          ADD_FAILURE() << "the folder picker opened";
          co_return std::nullopt;
        }};
    // Its settings stay in this process's environment, so the restarted program gets the same.
    program_ = window::testing::ProgramUnderTest::start({.asset_folder = {},
                                                         .open_external = [](const std::string&) {},
                                                         .on_refused = {},
                                                         .page_console = true,
                                                         .parts = {.pickers = std::move(pickers)}});
    if (!program_) GTEST_SKIP() << "no display";
  }

  void TearDown() override {
    child_.stop();
    program_.reset();
  }

  window::Window& page() { return program_->page(); }

  std::optional<json> page_try(const std::string& expression) {
    return window::testing::page_try(page(), expression);
  }
  json page_value(const std::string& expression) {
    return window::testing::page_value(page(), expression);
  }
  bool page_becomes(const std::string& expression, std::chrono::milliseconds limit = 10s) {
    return window::testing::page_becomes(page(), expression, limit);
  }
  bool on_page(const std::string& name, std::chrono::milliseconds limit = 10s) {
    return window::testing::on_page(page(), name, limit);
  }
  std::string shown_page() {
    return page_try(
               "(document.querySelector('#main [data-page]') || {dataset: {}}).dataset.page || ''")
        .value_or(json(""))
        .get<std::string>();
  }
  bool dialog_open(const std::string& title) { return window::testing::dialog_open(page(), title); }
  // Types into the input as a person would: the value changes and the page hears of it.
  void type_into(const std::string& selector, const std::string& text) {
    page().evaluate("(() => { const e = document.querySelector(" + js(selector) +
                    "); e.focus(); e.value = " + js(text) +
                    "; e.dispatchEvent(new Event('input', {bubbles: true})); })()");
  }
  void click(const std::string& selector) {
    page().evaluate("document.querySelector(" + js(selector) + ").click()");
  }
  // Painted, fonts and all, before the picture is taken.
  std::string screenshot(const std::string& name, window::testing::PaintedPage wait = {}) {
    return window::testing::save_page_screenshot(page(), name, wait);
  }
  std::string all_output() const { return program_->output().text() + program_->errors().text(); }

  std::optional<AppConfig> saved_settings() {
    std::optional<AppConfig> settings =
        store::load_config(program_->data_folder(), store::Notices{});
    EXPECT_TRUE(settings.has_value()) << "the settings file could not be read";
    return settings;
  }

  std::unique_ptr<window::testing::ProgramUnderTest> program_;
  ChildProgram child_;
};

TEST_F(AccountFlow, ANewUserLogsInSavesAFolderRestartsIntoTheMenuByItselfAndLogsOut) {
  namespace endpoint = standin::endpoint;
  // ---- the login page, then the one-time password -------------------------------------------
  ASSERT_TRUE(on_page("LoginForm", 20s)) << shown_page();
  // The page head's libraries have run.
  ASSERT_TRUE(page_becomes("typeof notify_close === 'function'"));
  screenshot("account-login");

  click("#main button.btn-warning");
  ASSERT_TRUE(dialog_open("OTP Login"));
  // A new user has no saved address yet.
  EXPECT_EQ(page_value("document.getElementById('emailInput').value"), "");
  type_into("#emailInput", user_email);
  page().evaluate("Swal.getConfirmButton().click()");

  ASSERT_TRUE(dialog_open("Enter OTP"))
      << page_try("document.body.innerText").value_or(json()).dump();
  ASSERT_TRUE(program_->service().wait_for_requests_to(endpoint::get_otp, 1, 5s));
  type_into("#otpInput", one_time_password);
  screenshot("account-otp");
  page().evaluate("Swal.getConfirmButton().click()");

  // ---- the menu with its news and the credits poller's first value ---------------------------
  ASSERT_TRUE(on_page("AppMenu")) << shown_page();
  EXPECT_TRUE(page_becomes("document.querySelectorAll('#main .news_link').length === 2"));
  EXPECT_EQ(
      page_value("[...document.querySelectorAll('#main .news_link')].map(a => a.textContent)"),
      json({"Welcome to the stand-in marking service", "Five habits of clear feedback"}));
  // The poller reads the key at its next cycle, up to ten seconds after the login.
  EXPECT_TRUE(
      page_becomes("document.querySelector('#toolbar .badge.bg-light').textContent === '120'", 15s))
      << page_try("document.querySelector('#toolbar .badge.bg-light').textContent")
             .value_or(json())
             .dump();
  const std::string menu_picture = screenshot("account-menu");

  // ---- the settings: the project folder typed in and saved -----------------------------------
  click("#main button[title='Application configuration']");
  ASSERT_TRUE(on_page("TabConfig")) << shown_page();
  EXPECT_EQ(page_value("document.getElementById('user_email').value"), user_email);
  EXPECT_EQ(page_value("document.getElementById('api_key').value"),
            std::string(api_key.size(), '*'));
  const std::size_t before_save = program_->output().text().size();
  type_into("#project_folder", program_->data_folder());
  click("#toolbar button[title='Save']");
  ASSERT_TRUE(wait_for(
      [&] {
        return program_->output().since(before_save).find("Saving Config: ") != std::string::npos;
      },
      10s))
      << program_->output().since(before_save);
  EXPECT_NE(program_->output()
                .since(before_save)
                .find("project_folder: " + json(program_->data_folder()).dump()),
            std::string::npos)
      << program_->output().since(before_save);
  EXPECT_TRUE(
      page_becomes("[...document.querySelectorAll('[data-notify=\"container\"]')].some(n => "
                   "n.textContent.includes('saved successfully'))"));
  screenshot("account-settings", {.shows = "#main h1", .without_notices = false});

  if (const std::optional<AppConfig> settings = saved_settings()) {
    EXPECT_EQ(settings->user_email, user_email);
    EXPECT_TRUE(settings->api_key == api_key)
        << "the saved key is not the one the service handed out";
    EXPECT_EQ(settings->project_folder, program_->data_folder());
  }

  // ---- a restart of the real program: it logs in by itself with the saved key ----------------
  // Before the logout here, which empties the saved key.
  const std::size_t notes_before = program_->service().requests_to(endpoint::news).size();
  ASSERT_TRUE(child_.start(TALLISK_PROGRAM_PATH)) << TALLISK_PROGRAM_PATH;
  const auto child_says = [&](const std::string& line) { return child_.output().contains(line); };
  // The menu's news fetch follows the automatic login and ends the unfinished log line.
  EXPECT_TRUE(wait_for(
      [&] {
        return child_says("Auto login triggered from LoginForm") && child_says("News fetched");
      },
      30s))
      << child_.output().text();
  EXPECT_TRUE(child_says("API key is valid\nAuto login SET from saved config\n"))
      << child_.output().text();
  EXPECT_GT(program_->service().requests_to(endpoint::news).size(), notes_before);
  // The restarted window is mapped last, so it lies on top of ours, where our menu was: the
  // picture should be the menu's again, background and all, once that window has painted. A
  // menu without its page script's background differs by over a quarter.
  std::string restarted;
  std::optional<double> differing;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    restarted = window::testing::save_screenshot("account-restarted-menu");
    if (restarted.empty() || menu_picture.empty()) break;
    differing = differing_share(menu_picture, restarted);
    if ((differing && *differing < 0.15) || std::chrono::steady_clock::now() >= deadline) break;
    // Not painted yet. Nothing from the other process tells when it has; look again shortly.
    wait_for([] { return false; }, 250ms);
  }
  EXPECT_FALSE(restarted.empty());
  if (!restarted.empty() && !menu_picture.empty()) {
    ASSERT_TRUE(differing.has_value()) << "the screenshots could not be compared";
    EXPECT_LT(*differing, 0.15)
        << "the restarted program does not show the menu as the first one did: compare "
        << menu_picture << " with " << restarted;
  }
  child_.stop();
  const std::string child_output = child_.output().text();

  // ---- back to the menu and out ---------------------------------------------------------------
  click("#toolbar button[title='Back']");
  ASSERT_TRUE(on_page("AppMenu")) << shown_page();
  click("#toolbar button[title='Logout']");
  ASSERT_TRUE(dialog_open("Are you sure?"));
  EXPECT_TRUE(
      page_becomes("document.querySelector('.swal2-html-container').textContent.includes("
                   "'Want to logout from the application?')"));
  page().evaluate("Swal.getConfirmButton().click()");
  ASSERT_TRUE(on_page("LoginForm")) << shown_page();
  EXPECT_TRUE(wait_for(
      [&] {
        return program_->output().text().find("Logged out, API key cleared.\n") !=
               std::string::npos;
      },
      5s));
  // Back from the menu: neither the waiting overlay nor a login by itself.
  EXPECT_TRUE(page_becomes(
      "!document.querySelector('#main [data-page] > div[style*=\"z-index: 99999\"]') && "
      "!!document.querySelector('#main button.btn-warning')"));
  screenshot("account-after-logout");
  if (const std::optional<AppConfig> settings = saved_settings()) {
    EXPECT_EQ(settings->api_key, "");
    EXPECT_EQ(settings->user_email, user_email);
    EXPECT_EQ(settings->project_folder, program_->data_folder());
  }

  // ---- what the service heard ------------------------------------------------------------------
  const auto get_otp = program_->service().requests_to(endpoint::get_otp);
  ASSERT_EQ(get_otp.size(), 1u);
  EXPECT_EQ(get_otp[0].field("email"), user_email);

  const auto verify_otp = program_->service().requests_to(endpoint::verify_otp);
  ASSERT_EQ(verify_otp.size(), 1u);
  ASSERT_EQ(verify_otp[0].parts.size(), 2u);
  EXPECT_EQ(verify_otp[0].parts[0].name, "email");
  EXPECT_EQ(verify_otp[0].parts[0].text, user_email);
  EXPECT_EQ(verify_otp[0].parts[1].name, "otp");
  EXPECT_EQ(verify_otp[0].parts[1].text, one_time_password);

  // Only the restarted program had a saved key at its start.
  const auto validate = program_->service().requests_to(endpoint::validate_key);
  ASSERT_EQ(validate.size(), 1u);
  EXPECT_TRUE(validate[0].header("x-api-key") == api_key);
  const json body = json::parse(validate[0].body, nullptr, false);
  EXPECT_EQ(body.value("email", ""), user_email) << validate[0].body.size();
  EXPECT_TRUE(body.value("api_key", "") == api_key);

  // Both are asked with the key only once there is one: the in-process menu and the restart.
  const auto credits = program_->service().requests_to(endpoint::credits);
  const auto notes = program_->service().requests_to(endpoint::news);
  EXPECT_FALSE(credits.empty());
  EXPECT_GE(notes.size(), 2u);
  for (const auto* requests : {&credits, &notes}) {
    for (const standin::RecordedRequest& request : *requests) {
      SCOPED_TRACE(request.path);
      EXPECT_TRUE(request.header("x-api-key") == api_key)
          << "sent without the key, or with another";
    }
  }

  // ---- the key never shows in any output -------------------------------------------------------
  // Not printed on failure: that would show it here too.
  EXPECT_TRUE(secret_free(all_output())) << "the in-process program printed the API key";
  EXPECT_TRUE(secret_free(child_output)) << "the restarted program printed the API key";
  // Both programs did print their progress, so the check above looked at real output.
  EXPECT_NE(all_output().find("Saving API KEY: ***\n"), std::string::npos);
  EXPECT_NE(child_output.find("Config "), std::string::npos);
}

}  // namespace
}  // namespace tallisk
