// Typing into the settings page with real key events from the X server, faster than the page
// and the program answer each other: every key arrives, in order, Save stores exactly what was
// typed, and a folder the program sets while the field is not focused is shown.
#include "app/main_window.hpp"
#include "app/startup.hpp"
#include "platform/fs/pickers.hpp"
#include "store/settings_file.hpp"
#include "tests/service/standin.hpp"
#include "tests/window/output_capture.hpp"
#include "tests/window/standin_surroundings.hpp"
#include "tests/window/window_harness.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallisk {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using window::testing::js;
using window::testing::OutputTee;
using window::testing::wait_for;

constexpr std::size_t typed_length = 200;
const std::string field = "#project_folder";
// What the folder picker chooses; the picker's coroutine keeps no captures.
std::string browsed;

// A folder whose path is exactly `typed_length` characters, of keys typed with and without
// Shift; it exists, so Save takes it.
std::string typed_folder(const std::filesystem::path& under, std::size_t start) {
  constexpr std::string_view keys = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.";
  std::string path = under.string() + "/";
  for (std::size_t i = start; path.size() < typed_length; ++i) path += keys[i % keys.size()];
  std::filesystem::create_directories(path);
  return path;
}

class Typing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!window::testing::display_available()) GTEST_SKIP() << "no display";
    output_ = std::make_unique<OutputTee>(STDOUT_FILENO);
    surroundings_.emplace();
    ASSERT_TRUE(surroundings_->ready());
    browsed = (surroundings_->xdg_data_home / "browsed").string();
    std::filesystem::create_directories(browsed);
    fs::set_folder_picker([](fs::FolderPickRequest) -> asio::awaitable<std::optional<std::string>> {
      co_return browsed;
    });

    const app::Prepared prepared = app::prepare_start();
    data_folder_ = prepared.data_folder;
    // A saved key: the program logs in by itself and shows the menu.
    AppConfig settings;
    settings.project_folder = data_folder_;
    settings.api_key = std::string(standin::usual_api_key);
    settings.user_email = "typist@example.org";
    save_config(data_folder_, settings, Notices{});
    main_window_ = app::MainWindow::open(prepared, {.asset_folder = {},
                                                    .open_external = [](const std::string&) {},
                                                    .page_console = true});
  }

  void TearDown() override {
    main_window_.reset();
    // The web view's processes end with the window; let GLib finish with them.
    wait_for([] { return false; }, 200ms);
    fs::set_folder_picker({});
    surroundings_.reset();
    output_.reset();
  }

  window::Window& page() { return main_window_->window(); }
  std::string field_value() {
    return window::testing::page_try(page(), "document.querySelector(" + js(field) + ").value")
        .value_or(json(""))
        .get<std::string>();
  }

  // Clicks into the field with the pointer, selects all and types the text with real keys.
  // The web fonts arriving late move the field, so its place is read once they are in, and the
  // keys go out only once the click has given it the focus.
  bool type_over_field(const std::string& text, int delay_ms) {
    if (window::testing::page_try(page(), "document.fonts.ready.then(() => true)") != json(true)) return false;
    const auto at = window::testing::element_on_screen(page(), field);
    if (!at) return false;
    if (!window::testing::run_command(
            {"xdotool", "mousemove", "--sync", std::to_string(at->x), std::to_string(at->y), "click", "1"})) {
      return false;
    }
    if (!window::testing::page_becomes(page(), "document.activeElement === document.querySelector(" + js(field) + ")")) {
      ADD_FAILURE() << "the click did not focus the field";
      return false;
    }
    return window::testing::run_command(
        {"xdotool", "key", "ctrl+a", "type", "--delay", std::to_string(delay_ms), text});
  }

  std::string data_folder_;
  std::unique_ptr<OutputTee> output_;
  std::optional<window::testing::StandinSurroundings> surroundings_;
  std::unique_ptr<app::MainWindow> main_window_;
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
    const std::string folder = typed_folder(surroundings_->xdg_data_home, static_cast<std::size_t>(delay_ms));
    ASSERT_EQ(folder.size(), typed_length);
    // The last round's notice could lie over the field.
    page().evaluate("notify_close()");
    ASSERT_TRUE(window::testing::page_becomes(page(), "!document.querySelector('[data-notify=\"container\"]')"));

    ASSERT_TRUE(type_over_field(folder, delay_ms));
    EXPECT_TRUE(window::testing::page_becomes(page(), "document.querySelector(" + js(field) + ").value === " +
                                                          js(folder)))
        << "typed:  " << folder << "\nshown:  " << field_value();
    window::testing::save_page_screenshot(page(), "typing-settings-" + std::to_string(delay_ms) + "ms");

    const std::size_t mark = output_->text().size();
    window::testing::click(page(), "#toolbar button[title='Save']");
    ASSERT_TRUE(wait_for([&] { return output_->since(mark).find("Saving Config: ") != std::string::npos; }, 10s))
        << output_->since(mark);
    const std::optional<AppConfig> saved = load_config(data_folder_, Notices{});
    ASSERT_TRUE(saved.has_value()) << "the settings file could not be read";
    EXPECT_EQ(saved->project_folder, folder);
    EXPECT_EQ(field_value(), folder);
  }

  // The program's own value, while the user is not typing, reaches the field.
  page().evaluate("document.activeElement.blur()");
  window::testing::click(page(), "#main button.btn-secondary");
  EXPECT_TRUE(window::testing::page_becomes(page(), "document.querySelector(" + js(field) + ").value === " +
                                                        js(browsed)))
      << field_value();
  window::testing::save_page_screenshot(page(), "typing-settings-browsed");
}

}  // namespace
}  // namespace tallisk
