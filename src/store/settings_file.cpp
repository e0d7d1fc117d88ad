/*
 * Loads and saves the sealed settings file config.bvc in a given folder. load_config reads,
 * unseals and parses the file, and when it is missing calls save_config to write blank settings.
 * save_config fills an empty project folder from APP_DATA, then serializes, seals and replaces the
 * file through a temporary one. change_saved_settings edits APP_CONFIG first and saves a copy
 * afterwards.
 */
#include "store/settings_file.hpp"

#include "platform/fs/replace.hpp"
#include "platform/json/debug_text.hpp"
#include "platform/json/read.hpp"
#include "platform/json/write.hpp"
#include "platform/log/log.hpp"
#include "store/app_state.hpp"
#include "store/notices.hpp"
#include "store/sealed.hpp"

#include <cerrno>

namespace tallisk::store {

std::optional<AppConfig> load_config(std::string_view folder, const Notices& notices) {
  const std::string path = fs::join(folder, "config.bvc");
  auto file = fs::read_file(path);
  if (!file) {
    // Only a missing file gets a blank one written; other read errors leave the path alone, so a
    // folder standing there is never replaced. The load returns nothing even after the blank save.
    if (file.error().code == ENOENT) {
      log::err("Encrypted config not found. Creating a blank one at: {}", json::debug_text(path));
      save_config(folder, std::nullopt, notices);
    } else {
      log::err("Error reading config file: {}", file.error().text);
    }
    return std::nullopt;
  }
  // Guards open_with_file_key, which copies the nonce without checking the length.
  if (file->size() < nonce_size) {
    log::err("Config file too short to contain nonce");
    return std::nullopt;
  }
  auto decrypted = open_with_file_key(*file);
  if (!decrypted) return std::nullopt;
  auto settings = json::from_json<AppConfig>(*decrypted);
  if (!settings) {
    log::err("Error parsing decrypted config JSON: {}", settings.error().display());
    return std::nullopt;
  }
  return std::move(*settings);
}

void save_config(std::string_view folder, std::optional<AppConfig> settings,
                 const Notices& notices) {
  const std::string path = fs::join(folder, "config.bvc");
  // Creation is skipped for an empty folder; folders it does create are owner-only.
  if (!folder.empty()) {
    if (auto created = fs::create_directories(std::string(folder), fs::Access::owner_only);
        !created) {
      log::err("Error creating config directory: {}", created.error().text);
      notices("warning", "Error creating config directory");
      return;
    }
  }
  if (!settings) settings = AppConfig{};
  // The project folder is filled before serializing and mirrored into APP_CONFIG, so both keep the
  // change even if a later step fails.
  if (settings->project_folder.empty()) {
    settings->project_folder = APP_DATA.get().value_or("");
    APP_CONFIG.update([&](AppConfig& shared) { shared.project_folder = settings->project_folder; });
  }

  const json::Written json = json::to_json(*settings);
  if (!json) {
    log::err("Error serializing config: {}", json.error().message);
    return;
  }
  auto sealed =
      seal_with_file_key({reinterpret_cast<const std::uint8_t*>(json->data()), json->size()});
  if (!sealed) return;
  // Write-stage and rename-stage failures differ only in the log line; neither sends a notice, and
  // the success notice follows only a finished replace.
  if (auto replaced = fs::replace_via_tmp(path, *sealed); !replaced) {
    if (replaced.error().stage == fs::ReplaceError::Stage::write) {
      log::err("Error writing encrypted config file: {}", replaced.error().error.text);
    } else {
      log::err("Error renaming temp config file: {}", replaced.error().error.text);
    }
    return;
  }
  notices("success", "Configuration <b>" + notice_path(path) + "</b> saved successfully");
}

bool change_saved_settings(const std::function<void(AppConfig&)>& change, const Notices& notices) {
  // copy is set only when update runs the lambda; otherwise nothing is saved and false is
  // returned.
  std::optional<AppConfig> copy;
  APP_CONFIG.update([&](AppConfig& settings) {
    change(settings);
    copy = settings;
  });
  if (!copy) return false;
  // The save runs after update returns, because save_config may take APP_CONFIG again to fill the
  // project folder.
  save_config(APP_DATA.get().value_or(""), std::move(copy), notices);
  return true;
}

}  // namespace tallisk::store
