/*
 * Tests the root view as the program starts it, with the StandinService origin as the service
 * addresses. The cases cover a first start without settings, the check of a saved key, the credits
 * poller with and without a key, the masked log line of the loaded settings, and the order of the
 * page head around the rendered page. SetUp removes the settings file, and each test writes its
 * own through save_settings before rendering, because App reads the file once at its first render.
 * cell reads an app-wide cell back through the page's context.
 */
#include "app/root_view.hpp"

#include "platform/async/testing/fake_clock.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/fs/testing/temp_folder.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "service/addresses.hpp"
#include "store/app_state.hpp"
#include "store/settings_file.hpp"
#include "tests/standin/standin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tallisk {
namespace {

using async::testing::run_until;
using standin::StandinService;
using ::testing::HasSubstr;
using ::testing::Not;
namespace endpoint = standin::endpoint;

// One data folder for the process (APP_DATA is set once); each test writes the settings it
// starts with.
const std::string& data_folder() {
  // The folder lives for the whole process. The lambda runs only once, so APP_DATA is set exactly
  // once however many tests run.
  static const fs::testing::TempFolder folder("root_view_test-");
  static const std::string path = [] {
    store::APP_DATA.set(folder.string());
    return folder.string();
  }();
  return path;
}

class RootView : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removes the settings file left by an earlier test, so a test that does not call
    // save_settings sees a first start.
    std::filesystem::remove(std::filesystem::path(data_folder()) / "config.bvc");
  }

  // The root view as the program starts it, with the stand-in's addresses among its parts.
  std::function<ui::Element()> app() {
    // parts is copied into the factory, so every render gets the same ProgramParts, with both
    // addresses at the StandinService origin.
    const ProgramParts parts{.addresses =
                                 service::Addresses(service.origin(), service.origin() + "/api")};
    return [parts] { return App(parts); };
  }

  void save_settings(std::string key, std::string email) {
    store::save_config(data_folder(),
                       AppConfig{.project_folder = "/srv/projects",
                                 .api_key = std::move(key),
                                 .user_email = std::move(email),
                                 .s3_end_point = "",
                                 .s3_region = "",
                                 .s3_access_key = "ACCESS-9",
                                 .s3_secret_key = "SECRET-9"},
                       store::Notices{});
    // Clears what the save logged, so capture holds only what App writes.
    capture.clear();
  }

  template <class T>
  T cell(ui::testing::TestPage& page) {
    // Finds the Signal<T> the root view provided and returns its current value.
    return page.runtime().find_context<ui::Signal<T>>()->peek();
  }

  StandinService service;
  async::testing::FakeClock clock;
  log::LogCapture capture;
};

TEST_F(RootView, FirstStartWithoutSettingsShowsTheLoginPageWithoutACheck) {
  ui::testing::TestPage page(app());
  // With no settings file, load_settings logs its failure and leaves every login cell at its
  // default.
  EXPECT_THAT(capture.out(), HasSubstr("Cant load config\n"));
  EXPECT_FALSE(cell<SigApiKey>(page).value);
  EXPECT_FALSE(cell<SigAutoLogin>(page).value);
  EXPECT_TRUE(page.exists("[data-page=LoginForm]"));
  // The key check never ran, because there was nothing to check.
  EXPECT_TRUE(service.requests_to(endpoint::validate_key).empty());
}

TEST_F(RootView, SavedKeyAndAddressAreCheckedAndAcceptedOnce) {
  save_settings("KEY-SAVED", "t@school.example");
  ui::testing::TestPage page(app());
  // Already true right after the first render, because load_settings sets the flag before it
  // spawns the check.
  EXPECT_TRUE(cell<SigApiKey>(page).value);
  EXPECT_EQ(cell<SigApiKeyValue>(page).value, "KEY-SAVED");

  // The check runs as a task, so the test waits for auto login with the loop running. Exactly one
  // validate request must follow, carrying the saved key in its header.
  ASSERT_TRUE(run_until([&] { return cell<SigAutoLogin>(page).value; }));
  EXPECT_THAT(capture.out(), HasSubstr("API key is valid\nAuto login SET from saved config\n"));
  const auto checks = service.requests_to(endpoint::validate_key);
  ASSERT_EQ(checks.size(), 1U);
  EXPECT_EQ(checks[0].header("x-api-key"), "KEY-SAVED");
}

TEST_F(RootView, RejectedKeyClearsTheWaitingFlag) {
  save_settings("KEY-OLD", "t@school.example");
  // This validation answer carries a code and a message. The check refuses the key on it, so the
  // waiting flag must fall back to false and auto login must stay off.
  service.set_answer(endpoint::validate_key, {.body = R"({"code":3,"message":"expired"})"});
  ui::testing::TestPage page(app());
  ASSERT_TRUE(run_until([&] { return !cell<SigApiKey>(page).value; }));
  EXPECT_FALSE(cell<SigAutoLogin>(page).value);
  EXPECT_THAT(capture.out(), HasSubstr("Invalid key: code=3 msg=Some(\"expired\")\n"));
}

TEST_F(RootView, KeyWithoutAddressIsNotCheckedButFetchesCredits) {
  // An empty email skips the key check but not the poller, which reads the key from key_value.
  save_settings("KEY-ONLY", "");
  ui::testing::TestPage page(app());
  EXPECT_FALSE(cell<SigApiKey>(page).value);
  // Waited for with the loop running: the request may still need the UI thread to go out.
  ASSERT_TRUE(run_until([&] { return !service.requests_to(endpoint::credits).empty(); }));
  EXPECT_EQ(service.requests_to(endpoint::credits)[0].header("x-api-key"), "KEY-ONLY");
  // 120.0f is the balance the StandinService's credits answer carries when no set_answer changed
  // it.
  ASSERT_TRUE(run_until([&] { return cell<SigCredits>(page).value == 120.0f; }));
  EXPECT_TRUE(service.requests_to(endpoint::validate_key).empty());
}

TEST_F(RootView, AddressWithoutKeyLeavesThePollerIdle) {
  // With an empty key the poller makes no request. Its single pending timer shows it waiting for
  // its next cycle.
  save_settings("", "t@school.example");
  ui::testing::TestPage page(app());
  EXPECT_FALSE(cell<SigApiKey>(page).value);
  EXPECT_EQ(cell<SigApiKeyValue>(page).value, "");
  ASSERT_TRUE(run_until([&] { return clock.pending_timers() == 1; }));
  EXPECT_THAT(capture.out(), HasSubstr("NO API-KEY SKIPPED FETCHING CREDITS\n"));
  EXPECT_TRUE(service.requests_to(endpoint::credits).empty());
}

TEST_F(RootView, LoadedLineMasksEverySecret) {
  save_settings("KEY-SECRET-1", "t@school.example");
  ui::testing::TestPage page(app());
  const std::string out = capture.out();
  // Cuts out the single line that starts at "Config ". Only the email may show in it; the key and
  // both storage secrets may not.
  const auto loaded = out.find("Config ");
  ASSERT_NE(loaded, std::string::npos);
  const std::string line = out.substr(loaded, out.find('\n', loaded) - loaded);
  EXPECT_THAT(line, HasSubstr("t@school.example"));
  EXPECT_THAT(line, HasSubstr("loaded"));
  for (const char* secret : {"KEY-SECRET-1", "ACCESS-9", "SECRET-9"})
    EXPECT_THAT(line, Not(HasSubstr(secret)));
}

// An element as the page shows it: its tag and attributes.
struct Shown {
  // The element name as the page shows it.
  std::string tag;
  std::map<std::string, std::string> attrs;
};

// Both overloads turn an element into its tag plus its attributes, so served head nodes and
// rendered page nodes compare in one list.
Shown shown(const ui::Node& served) {
  Shown element{served.tag(), {}};
  for (const ui::Attribute& a : served.attributes()) element.attrs[a.name] = a.value;
  return element;
}

Shown shown(const ui::testing::FakeNode& rendered) {
  Shown element{rendered.tag, {}};
  for (const auto& [name, value] : rendered.attrs) element.attrs[name] = value;
  return element;
}

// The document serves the head; the page goes between its two parts.
TEST_F(RootView, PageHeadHasItsTwelveElementsInOrderWithThePageEleventh) {
  // The page renders first. The children of its root then stand between the served head's two
  // parts, as the document places them.
  ui::testing::TestPage page(app());
  const ui::ServedHead served = page_head();
  std::vector<Shown> head;
  for (const ui::Node& element : served.before) head.push_back(shown(element));
  for (const auto* child : page.dom().root().children) head.push_back(shown(*child));
  for (const ui::Node& element : served.after) head.push_back(shown(element));
  std::vector<std::string> tags;
  for (const Shown& element : head) tags.push_back(element.tag);
  EXPECT_EQ(tags,
            (std::vector<std::string>{"style", "link", "style", "link", "style", "script", "script",
                                      "style", "script", "script", "div", "script"}));
  ASSERT_EQ(head.size(), 12U);
  // Elements 1 and 3 are the two stylesheet links. Their hrefs hold the paths page_head appends to
  // the hosts.
  EXPECT_THAT(head[1].attrs["href"], HasSubstr("/css?family=Montserrat:400,700,200"));
  EXPECT_THAT(head[3].attrs["href"], HasSubstr("/ajax/libs/font-awesome/6.4.0/css/all.min.css"));
  // The eleventh element is the rendered login page, the router's start route.
  ASSERT_TRUE(head[10].attrs.contains("data-page"));
  EXPECT_EQ(head[10].attrs["data-page"], "LoginForm");
}

}  // namespace
}  // namespace tallisk
