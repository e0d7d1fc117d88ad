// Typing into the settings page with real key events from the X server, faster than the page
// and the program answer each other: every key arrives, in order, Save stores exactly what was
// typed, and a folder the program sets while the field is not focused is shown.
#include "store/settings_file.hpp"
#include "tests/window/window_harness.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tallisk {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using window::testing::js;
using window::testing::wait_for;

constexpr std::size_t typed_length = 200;
const std::string field = "#project_folder";
// What the folder picker chooses.
std::string browsed;

// A folder whose path is exactly `typed_length` characters, of keys typed with and without
// Shift; it exists, so Save takes it.
std::string typed_folder(const std::filesystem::path& under, std::size_t start) {
  constexpr std::string_view keys =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.";
  std::string path = under.string() + "/";
  for (std::size_t i = start; path.size() < typed_length; ++i) path += keys[i % keys.size()];
  std::filesystem::create_directories(path);
  return path;
}

class Typing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!window::testing::display_available()) GTEST_SKIP() << "no display";
    program_ = window::testing::ProgramUnderTest::start(
        window::testing::with_folder_picker(browsed),
        [](const window::testing::ProgramUnderTest& program) {
          browsed = (program.xdg_data_home() / "browsed").string();
          std::filesystem::create_directories(browsed);
          window::testing::save_logged_in_settings(program, "typist@example.org");
        });
    ASSERT_TRUE(program_);
  }

  void TearDown() override { program_.reset(); }

  window::Window& page() { return program_->page(); }
  std::string field_value() {
    return window::testing::page_try(page(), "document.querySelector(" + js(field) + ").value")
        .value_or(json(""))
        .get<std::string>();
  }

  std::unique_ptr<window::testing::ProgramUnderTest> program_;
};

TEST_F(Typing, FastKeysIntoTheSettingsFolderAllArriveInOrderAndSaveStoresThem) {
  ASSERT_TRUE(window::testing::on_page(page(), "AppMenu", 30s));
  ASSERT_TRUE(window::testing::page_becomes(page(), "typeof notify_close === 'function'"));
  window::testing::click(page(), "#main button[title='Application configuration']");
  ASSERT_TRUE(window::testing::on_page(page(), "TabConfig"));
  // Without a window manager nothing gives our window the keyboard but us.
  ASSERT_TRUE(window::testing::run_command(
      {"xdotool", "windowfocus", "--sync", std::to_string(window::testing::toplevel_xid())}));

  for (const int delay_ms : {1, 5}) {
    SCOPED_TRACE("keys " + std::to_string(delay_ms) + " ms apart");
    const std::string folder =
        typed_folder(program_->xdg_data_home(), static_cast<std::size_t>(delay_ms));
    ASSERT_EQ(folder.size(), typed_length);
    // The last round's notice could lie over the field.
    page().evaluate("notify_close()");
    ASSERT_TRUE(window::testing::page_becomes(
        page(), "!document.querySelector('[data-notify=\"container\"]')"));

    ASSERT_TRUE(window::testing::type_over_field(page(), field, folder, delay_ms));
    EXPECT_TRUE(window::testing::page_becomes(
        page(), "document.querySelector(" + js(field) + ").value === " + js(folder)))
        << "typed:  " << folder << "\nshown:  " << field_value();
    window::testing::save_page_screenshot(page(),
                                          "typing-settings-" + std::to_string(delay_ms) + "ms");

    const std::size_t mark = program_->output().text().size();
    window::testing::click(page(), "#toolbar button[title='Save']");
    ASSERT_TRUE(wait_for(
        [&] { return program_->output().since(mark).find("Saving Config: ") != std::string::npos; },
        10s))
        << program_->output().since(mark);
    const std::optional<AppConfig> saved =
        store::load_config(program_->data_folder(), store::Notices{});
    ASSERT_TRUE(saved.has_value()) << "the settings file could not be read";
    EXPECT_EQ(saved->project_folder, folder);
    EXPECT_EQ(field_value(), folder);
  }

  // The program's own value, while the user is not typing, reaches the field.
  page().evaluate("document.activeElement.blur()");
  window::testing::click(page(), "#main button.btn-secondary");
  EXPECT_TRUE(window::testing::page_becomes(
      page(), "document.querySelector(" + js(field) + ").value === " + js(browsed)))
      << field_value();
  window::testing::save_page_screenshot(page(), "typing-settings-browsed");
}

}  // namespace
}  // namespace tallisk
