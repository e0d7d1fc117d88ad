#include "app/startup.hpp"

#include "platform/async/block_on.hpp"
#include "platform/fs/files.hpp"
#include "platform/fs/user_dirs.hpp"
#include "platform/json/debug_text.hpp"
#include "platform/log/log.hpp"
#include "platform/text/escape.hpp"
#include "platform/text/utf8.hpp"
#include "service/addresses.hpp"
#include "store/app_state.hpp"
#include "store/ids.hpp"
#include "store/project_file.hpp"

#include <exception>
#include <filesystem>
#include <system_error>

namespace tallisk::app {
namespace {

void detect_region_before_window() {
  try {
    async::block_on(service::detect_region(service::deployment_addresses()));
  } catch (const std::system_error& error) {
    // Only the private runtime itself can fail here: the detection handles its own failures.
    log::fatal(fmt::format("Failed to create the runtime for region detection: {}", error.what()));
  }
}

window::Icon load_icon() {
  auto icon = window::decode_icon(window::embedded_icon_file());
  if (!icon) log::fatal(fmt::format("Failed to load icon: {}", icon.error()));
  return std::move(*icon);
}

window::WindowPosition place_window() {
  const auto monitor = window::primary_monitor_size();
  if (!monitor) log::fatal(fmt::format("Failed to read the primary monitor: {}", monitor.error()));
  return window::window_position(monitor->width, monitor->height);
}

std::string create_data_folder() {
  const auto folder = fs::user_data_folder();
  if (!folder) log::fatal(folder.error());
  // It holds the API key and students' marks: new folders on the way are the user's alone.
  if (auto created = fs::create_directories(folder->string(), fs::Access::owner_only); !created) {
    log::fatal(fmt::format("Failed to create the data folder: {}", created.error().text));
  }
  // Parts of the path that are not UTF-8 become U+FFFD in the text form.
  return text::utf8_lossy(folder->string());
}

}  // namespace

Prepared prepare_start() {
  detect_region_before_window();
  Prepared prepared{.icon = load_icon(), .position = place_window(), .data_folder = {}};
  prepared.data_folder = create_data_folder();
  log::out("Data directory: {}", text::escape_controls(prepared.data_folder));

  ProjectFile sample = store::sample_project();
  store::APP_PROJECT.create(sample);
  // No page exists yet, so the save's notice goes nowhere; its outcome does not matter here.
  store::save_project_file(prepared.data_folder, std::move(sample), true, store::Notices{});

  if (!store::APP_DATA.set(prepared.data_folder)) {
    log::fatal(fmt::format("Failed to set app data: AppProps {{ data_path: {} }}",
                           json::debug_text(prepared.data_folder)));
  }
  return prepared;
}

}  // namespace tallisk::app
