/*
 * Drives the settings page through a TestPage built around Shell, which provides recorded notices,
 * a key cell and a credits cell, and routes to the settings page first. Each test starts with no
 * settings file and with APP_CONFIG set to stored, whose S3 values and secrets differ from the
 * page's fixed ones, so any leak of them shows. fakes wraps the shell, which lets a test replace
 * the folder picker. The checks read the notices, the settings file, APP_CONFIG, the captured
 * output and the page's DOM.
 */
#include "view/config.hpp"

#include "bridge/notify.hpp"
#include "model/route.hpp"
#include "model/signals.hpp"
#include "platform/fs/pickers.hpp"
#include "platform/fs/testing/temp_folder.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/testing/provided.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"
#include "store/app_state.hpp"
#include "store/settings_file.hpp"
#include "store/testing/recorded_notices.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallisk {
namespace {

using namespace ui;
using store::testing::Notice;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// APP_DATA is set once per process: one data folder for every test, its settings file removed
// before each.
const std::filesystem::path& data_folder() {
  static const fs::testing::TempFolder folder("config_test-");
  // Runs once, pointing APP_DATA at the temporary folder; the settings file lives directly inside
  // it.
  static const std::filesystem::path& path = []() -> const std::filesystem::path& {
    store::APP_DATA.set(folder.string());
    return folder.path();
  }();
  return path;
}

std::filesystem::path settings_file() { return data_folder() / "config.bvc"; }

// The S3 values and secrets differ from the page's fixed ones, so any of them appearing in the
// page or the log shows that it reached them.
const AppConfig stored{.project_folder = "/srv/stored-projects",
                       .api_key = "KEY-CLEAR-7",
                       .user_email = "t@school.example",
                       .s3_end_point = "https://my-own-s3.example",
                       .s3_region = "my-region-1",
                       .s3_access_key = "ACCESS-99",
                       .s3_secret_key = "SECRET-99"};

// The app's cells above the page, a router that starts on the settings page, and a stand-in
// main menu with a way back to it; the page's notices are the test's.
Element Shell(store::Notices notices) {
  // Provided above the router, so the settings page's save sends its notices to the test's vector.
  provide_context(std::move(notices));
  provide_context(use_signal(SigApiKeyValue{stored.api_key}));
  provide_context(use_signal(SigCredits{}));
  return router(
      [](Route route) -> Element {
        // Any other route renders a div tagged with its path and a button back to settings, which
        // lets tests leave the page and return.
        if (route == Route::TabConfig) return component(TabConfig);
        return div(button("settings").id("to_config").on_click([] {
                 navigate_to(Route::TabConfig);
               }))
            .attr("data-page", std::string(route_path(route)));
      },
      Route::TabConfig);
}

class ConfigPage : public ::testing::Test {
 protected:
  // Removing the file lets a test tell whether Save wrote it. The work folder holds a folder and a
  // plain file, one existing path of each kind.
  void SetUp() override {
    std::filesystem::remove(settings_file());
    store::APP_CONFIG.replace(stored);
    work = data_folder() / "work";
    std::filesystem::create_directories(work / "projects");
    std::ofstream(work / "plain.txt") << "x";
  }
  // fakes.around puts the provided fakes in scope for the shell; notices is a fixture member, so
  // it outlives every page, as recorded_notices requires.
  std::function<Element()> shell() {
    return fakes.around([this] { return Shell(store::testing::recorded_notices(notices)); });
  }

  // The text from "Saving Config: " to the end of its line, or empty when that line was never
  // printed.
  std::string saving_line() const {
    const std::string out = capture.out();
    const auto at = out.find("Saving Config: ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  }

  std::filesystem::path work;
  std::vector<Notice> notices;
  log::LogCapture capture;
  ui::testing::Provided fakes;
};

TEST_F(ConfigPage, SavingWithoutAnExistingPathShowsTheNoticeAndStoresNothing) {
  // Empty text, an absolute path that does not exist, and a missing name inside an existing
  // folder.
  const std::string typed_texts[] = {"", "/no/such/folder/anywhere", (work / "missing").string()};
  for (const std::string& typed : typed_texts) {
    notices.clear();
    // A fresh page each time, so its folder cell starts again from the stored value.
    ui::testing::TestPage page(shell());
    page.input("#project_folder", typed);
    page.click("button[title=Save]");
    EXPECT_THAT(notices, ElementsAre(Notice("danger", "Invalid Project Folder path"))) << typed;
    EXPECT_FALSE(std::filesystem::exists(settings_file())) << typed;
    EXPECT_EQ(store::APP_CONFIG.copy()->project_folder, stored.project_folder) << typed;
    EXPECT_EQ(saving_line(), "") << typed;
  }
}

TEST_F(ConfigPage, SavingAnExistingFolderOrFileStoresItAndPrintsTheSettingsMasked) {
  // Both pass, because Save only checks that the path exists.
  const std::filesystem::path chosen_paths[] = {work / "projects", work / "plain.txt"};
  for (const std::filesystem::path& chosen : chosen_paths) {
    // The file is removed and the capture cleared, so each pass checks only its own save.
    std::filesystem::remove(settings_file());
    notices.clear();
    capture.clear();
    ui::testing::TestPage page(shell());
    page.input("#project_folder", chosen.string());
    page.click("button[title=Save]");

    AppConfig expected = stored;
    expected.project_folder = chosen.string();
    EXPECT_EQ(store::APP_CONFIG.copy(), expected);
    EXPECT_EQ(store::load_config(data_folder().string(), store::Notices{}), expected);
    ASSERT_EQ(notices.size(), 1U);
    // The single notice is the success that save_config reports through the page's notices.
    EXPECT_EQ(notices[0].first, "success");
    // All three secrets print as ***, while the S3 address and region print in full.
    EXPECT_EQ(saving_line(),
              "Saving Config: AppConfig { project_folder: \"" + chosen.string() +
                  "\", api_key: ***, user_email: \"t@school.example\", "
                  "s3_end_point: \"https://my-own-s3.example\", s3_region: \"my-region-1\", "
                  "s3_access_key: ***, s3_secret_key: *** }");
    for (const char* secret : {"KEY-CLEAR-7", "ACCESS-99", "SECRET-99"}) {
      EXPECT_THAT(capture.out() + capture.err(), Not(HasSubstr(secret)));
    }
    // The page stays, still showing the saved text.
    EXPECT_EQ(page.value("#project_folder"), chosen.string());
  }
}

TEST_F(ConfigPage, TheTypedFolderSurvivesRerendersAndIsLostWhenThePageIsLeft) {
  ui::testing::TestPage page(shell());
  EXPECT_EQ(page.value("#project_folder"), stored.project_folder);
  page.input("#project_folder", "/typed/once");
  page.input("#project_folder", "/typed/twice");
  EXPECT_EQ(page.value("#project_folder"), "/typed/twice");
  // The value attribute follows the cell as well, not just the input's live value.
  EXPECT_EQ(page.attr("#project_folder", "value"), "/typed/twice");
  // A failed save re-renders nothing away.
  page.click("button[title=Save]");
  EXPECT_EQ(page.value("#project_folder"), "/typed/twice");

  page.click("button[title=Back]");
  page.click("#to_config");
  // Coming back builds a new page and a new cell from the stored folder, and nothing was stored in
  // between.
  EXPECT_EQ(page.value("#project_folder"), stored.project_folder);
  EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

TEST_F(ConfigPage, BrowseFillsTheFolderFromThePickerAndACancelChangesNothing) {
  std::vector<fs::FolderPickRequest> requests;
  std::optional<std::string> answer = "/picked/by/user";
  fakes.provide(fs::Pickers{
      .folder = [&](fs::FolderPickRequest request) -> asio::awaitable<std::optional<std::string>> {
        requests.push_back(std::move(request));
        co_return answer;
      }});
  ui::testing::TestPage page(shell());
  page.click("button:text(Browse)");
  EXPECT_EQ(page.value("#project_folder"), "/picked/by/user");
  ASSERT_EQ(requests.size(), 1U);
  // The page asks with no title and no start folder.
  EXPECT_EQ(requests[0].title, "");
  EXPECT_EQ(requests[0].start_folder, "");

  answer = std::nullopt;
  page.click("button:text(Browse)");
  EXPECT_EQ(page.value("#project_folder"), "/picked/by/user");

  // Browsing stores nothing, and neither does leaving.
  page.click("button[title=Back]");
  EXPECT_FALSE(std::filesystem::exists(settings_file()));
  EXPECT_EQ(store::APP_CONFIG.copy()->project_folder, stored.project_folder);
}

// A name on disk is bytes; the settings file holds text that the next start must read back.
TEST_F(ConfigPage, APickedFolderThatIsNotUtf8IsRefusedAndNothingIsSaved) {
  // A trailing byte that is not valid UTF-8 on its own; the folder really exists, so only the
  // UTF-8 check refuses it.
  const std::filesystem::path picked = work / "caf\xE9";
  std::filesystem::create_directories(picked);
  fakes.provide(fs::Pickers{
      .folder = [&](fs::FolderPickRequest) -> asio::awaitable<std::optional<std::string>> {
        co_return picked.string();
      }});
  ui::testing::TestPage page(shell());
  page.click("button:text(Browse)");
  page.click("button[title=Save]");

  EXPECT_THAT(notices, ElementsAre(Notice("danger", "Invalid Project Folder path")));
  EXPECT_FALSE(std::filesystem::exists(settings_file()));
  EXPECT_EQ(store::APP_CONFIG.copy()->project_folder, stored.project_folder);
  EXPECT_EQ(saving_line(), "");
}

TEST_F(ConfigPage, TheKeyNeverReachesThePageAndTheS3BlockIsFixed) {
  ui::testing::TestPage page(shell());
  const std::string html = page.html();
  for (const char* secret : {"KEY-CLEAR-7", "ACCESS-99", "SECRET-99", "my-own-s3", "my-region-1"}) {
    EXPECT_THAT(html, Not(HasSubstr(secret)));
  }
  EXPECT_EQ(page.attr("#api_key", "type"), "password");
  // stored.api_key is all ASCII, so the mask has one '*' per byte: 11 for "KEY-CLEAR-7".
  EXPECT_EQ(page.attr("#api_key", "value"), std::string(stored.api_key.size(), '*'));
  EXPECT_EQ(page.attr("#user_email", "value"), "t@school.example");

  struct Fixed {
    const char* id;
    const char* type;
    std::string value;
  };
  const Fixed fixed[] = {
      {"api_key", "password", "***********"},
      {"user_email", "text", "t@school.example"},
      {"s3_end_point", "text", "https://s3.ap-southeast-2.amazonaws.com"},
      {"s3_region", "text", "ap-southeast-2"},
      {"s3_access_key", "password", "40516273"},
      {"s3_secret_key", "password", "40516273"},
  };
  for (const Fixed& f : fixed) {
    const std::string at = std::string("#") + f.id;
    EXPECT_EQ(page.attr(at, "type"), f.type) << f.id;
    EXPECT_EQ(page.attr(at, "value"), f.value) << f.id;
    EXPECT_TRUE(page.attr(at, "readonly").has_value()) << f.id;
    EXPECT_TRUE(page.attr(at, "disabled").has_value()) << f.id;
    EXPECT_EQ(page.attr(at, "class"), "form-control") << f.id;
  }
  EXPECT_FALSE(page.attr("#project_folder", "disabled").has_value());
  EXPECT_FALSE(page.attr("#project_folder", "readonly").has_value());
  std::vector<std::string> help;
  // text_content joins the paragraph's parts with nothing between them, since the br contributes
  // no text, so "using." runs straight into "Eg:".
  for (const auto* node : page.dom().find_all("p.muted")) help.push_back(node->text_content());
  EXPECT_THAT(help, ::testing::Contains(
                        "This is the URL of the S3-compatible storage service endpoint you are "
                        "using.Eg: https://s3.ap-southeast-2.amazonaws.com"));
  // Six fixed inputs plus the editable project folder.
  EXPECT_EQ(page.count("input.form-control"), 7U);
}

TEST_F(ConfigPage, BackGoesToTheMainMenu) {
  ui::testing::TestPage page(shell());
  // Back must sit in the page toolbar's button group, not elsewhere on the page.
  EXPECT_TRUE(
      page.exists("#toolbar .toolbar.btn-toolbar[role=toolbar] .btn-group button[title=Back]"));
  page.click("button[title=Back]");
  // Back pushes "/tab_menu" after the start route, and the menu page with its settings button is
  // then shown.
  EXPECT_EQ(page.history(), (std::vector<std::string>{"/tab_config", "/tab_menu"}));
  EXPECT_TRUE(page.exists("#to_config"));
}

TEST(MaskedKey, OneMaskPerCharacter) {
  EXPECT_EQ(masked_key(""), "");
  EXPECT_EQ(masked_key("abc"), "***");
  // The two bytes 0xC3 0xA9 form one UTF-8 sequence and get one '*', so three code points give
  // three stars.
  EXPECT_EQ(masked_key("k\xC3\xA9y"), "***");
}

}  // namespace
}  // namespace tallisk
