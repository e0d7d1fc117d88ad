/*
 * Builds the settings page and its toolbar, and handles Save and Browse. TabConfig makes the
 * folder-text cell from the stored project folder and provides it, so ConfigToolbar can look it
 * up. Typing and Browse write to that cell; Save reads it, checks it, writes it into APP_CONFIG
 * under the cell's lock, then writes the settings file once the lock is released and prints the
 * settings with their secrets masked. The key and e-mail address come from one copy of APP_CONFIG
 * taken at render, and the S3 inputs show fixed constants.
 */
#include "view/config.hpp"

#include "bridge/notify.hpp"
#include "model/records.hpp"
#include "model/route.hpp"
#include "platform/fs/pickers.hpp"
#include "platform/json/debug_text.hpp"
#include "platform/log/log.hpp"
#include "platform/text/utf8.hpp"
#include "platform/ui/ui.hpp"
#include "store/app_state.hpp"
#include "store/settings_file.hpp"
#include "view/kit/page_frame.hpp"
#include "view/kit/toolbar.hpp"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace tallisk {
namespace {

using namespace ui;

// Fixed values of the S3 block: shown as examples, never read from or written to the settings.
constexpr const char* s3_example_end_point = "https://s3.ap-southeast-2.amazonaws.com";
constexpr const char* s3_example_region = "ap-southeast-2";
constexpr const char* s3_placeholder_key = "40516273";

void go_to_menu() { navigate_to(Route::AppMenu); }

void on_project_folder_input(const Signal<ConfigFolderText>& folder_text, std::string value) {
  folder_text.set({std::move(value)});
}

// The picker runs as a task of its own; the click handler returns before the folder is chosen.
void on_browse_folder(const Signal<ConfigFolderText>& folder_text) {
  spawn(browse_folder_task(folder_text));
}

// Read-only and disabled, so these values can only be shown, never edited; the id is what the
// tests select by.
Element fixed_input(const char* id, const char* type, std::string value) {
  return input()
      .id(id)
      .type(type)
      .cls("form-control")
      .value(std::move(value))
      .attr_if("readonly", true)
      .attr_if("disabled", true);
}

// A bold title over a muted help paragraph; the S3 block and the page share it.
Element section(const char* title, std::string help) {
  return Node(Children{b(title).cls("mt-2 d-block"), p(std::move(help)).cls("muted")});
}

Element s3_block() {
  return Node(Children{
      hr(),
      h1("S3 Storage Support"),
      b("END POINT").cls("d-block"),
      p("This is the URL of the S3-compatible storage service endpoint you are using.", br(),
        std::string("Eg: ") + s3_example_end_point)
          .cls("muted"),
      fixed_input("s3_end_point", "text", s3_example_end_point),
      b("REGION").cls("mt-2 d-block"),
      p("This is the geographical region where your S3-compatible storage service is hosted.", br(),
        std::string("Eg: ") + s3_example_region)
          .cls("muted"),
      fixed_input("s3_region", "text", s3_example_region),
      section("ACCESS KEY",
              "This is the access key ID used to authenticate with your S3-compatible storage "
              "service."),
      fixed_input("s3_access_key", "password", s3_placeholder_key),
      section("SECRET KEY",
              "This is the secret access key used in conjunction with the access key ID to "
              "authenticate with your "
              "S3-compatible storage service."),
      fixed_input("s3_secret_key", "password", s3_placeholder_key),
  });
}

}  // namespace

// Counts every byte except UTF-8 continuation bytes (top two bits 10), giving one '*' per code
// point of well-formed UTF-8. For "k\xC3\xA9y" the bytes are 0x6B, 0xC3, 0xA9 and 0x79; 0xA9 &
// 0xC0 is 0x80, so it is skipped and the result is "***".
std::string masked_key(const std::string& api_key) {
  std::string mask;
  for (const char c : api_key) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) mask += '*';
  }
  return mask;
}

void on_save_config(const Signal<ConfigFolderText>& folder_text) {
  const std::string folder = folder_text.peek().value;
  std::error_code error;
  // The settings file holds text: a folder name that is not UTF-8 cannot be stored in it.
  if (folder.empty() || !text::is_valid_utf8(folder) || !std::filesystem::exists(folder, error)) {
    bridge::notify("danger", "Invalid Project Folder path");
    return;
  }
  // Filled with the whole settings inside the same lock, so the file gets exactly what the cell
  // holds.
  std::optional<AppConfig> saved;
  store::APP_CONFIG.update([&](AppConfig& settings) {
    settings.project_folder = folder;
    saved = settings;
  });
  // When APP_CONFIG does not exist, update returns false and the lambda never runs: nothing is
  // stored, no notice is shown and nothing is printed.
  if (!saved) return;
  const std::optional<std::string> data_folder = store::APP_DATA.get();
  if (!data_folder) log::fatal("APP_DATA not initialized");
  // After the lock is released: save_config may take it.
  store::save_config(*data_folder, *saved, bridge::page_notices());
  // Printed after the save, through debug_text, which shows the key and the S3 secrets as ***.
  log::out("Saving Config: {}", json::debug_text(*saved));
}

asio::awaitable<void> browse_folder_task(Signal<ConfigFolderText> folder_text) {
  asio::awaitable<std::optional<std::string>> picking = fs::pick_folder();
  std::optional<std::string> chosen = co_await std::move(picking);
  // A cancelled picker yields nullopt, and the typed text stays as it was.
  if (chosen) folder_text.set({std::move(*chosen)});
}

// The Save lambda captures the cell handle it looked up, so it reads the text at the moment of the
// click.
Element ConfigToolbar() {
  const auto folder_text = use_context<Signal<ConfigFolderText>>();
  return kit::page_toolbar(
      {.style = kit::fixed_toolbar_style},
      {kit::basic_actions({kit::back_button().on_click(go_to_menu),
                           kit::toolbar_button({.title = "Save",
                                                .aria_label = "Save",
                                                .icon = "fa-solid fa-floppy-disk",
                                                .label = "Save",
                                                .label_class = ""})
                               .on_click([folder_text] { on_save_config(folder_text); })})});
}

Element TabConfig() {
  // Made again each time the page is built, so text that was never saved is lost when the page is
  // left. It is empty when no project folder is stored.
  const auto folder_text =
      use_signal(ConfigFolderText{store::project_folder_setting().value_or("")});
  provide_context(folder_text);
  // Taken once per render; when no settings exist, an empty AppConfig is used, so the key field
  // shows an empty mask.
  const AppConfig settings = store::APP_CONFIG.copy().value_or(AppConfig{});

  return kit::page_frame(
      "TabConfig", component(ConfigToolbar),
      div(h1("Application Configuration"), b("API KEY"),
          p("This API key is used to authenticate your application with external services. Please "
            "ensure "
            "that you keep it secure and do not share it with unauthorized parties.")
              .cls("muted"),
          fixed_input("api_key", "password", masked_key(settings.api_key)),
          section("EMAIL",
                  "This email address is associated with your user account. Its tied to your "
                  "Brisvel account."),
          fixed_input("user_email", "text", settings.user_email),
          section("PROJECT FOLDER",
                  "This is the directory where your projects and related files are stored locally "
                  "on your "
                  "machine."),
          div(input()
                  .id("project_folder")
                  .type("text")
                  .cls("form-control")
                  .style("flex:1;")
                  .value(folder_text.read().value)
                  .on_input([folder_text](std::string value) {
                    // Each keystroke replaces the cell's text; the value above shows that text
                    // again, so a re-render keeps what was typed.
                    on_project_folder_input(folder_text, std::move(value));
                  }),
              button("Browse").cls("btn btn-secondary").on_click([folder_text] {
                on_browse_folder(folder_text);
              }))
              .style("display:flex; gap:8px; align-items:center; width:100%;"),
          s3_block())
          .cls("container mt-4 mb-4")
          .style("margin-top: 70px !important;"));
}

}  // namespace tallisk
