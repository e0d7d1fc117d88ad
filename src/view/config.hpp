// The settings page ("/tab_config"): the account's key (masked) and e-mail address, the project
// folder to edit and save, and a fixed S3 block that nothing reads or stores.
#pragma once

#include "platform/ui/node.hpp"
#include "platform/ui/signal.hpp"

#include <asio/awaitable.hpp>

#include <string>

namespace tallisk {

// The project folder as the user edits it; made by the page from the stored settings each time
// it opens, and provided to its toolbar. Nothing is stored before Save.
struct ConfigFolderText {
  std::string value;
};

// The page of the route TabConfig. Reads APP_CONFIG; looks up no cell above it.
ui::Element TabConfig();
// Back (to the main menu, nothing stored) and Save. Looks up Signal<ConfigFolderText>.
ui::Element ConfigToolbar();

// Save: an existing path (file or folder) goes into APP_CONFIG and the settings file, and the
// saved settings are printed with their secrets masked; anything else is the notice
// "Invalid Project Folder path".
void on_save_config(const ui::Signal<ConfigFolderText>& folder_text);
// Browse: the chosen folder replaces the text; a cancelled picker changes nothing.
asio::awaitable<void> browse_folder_task(ui::Signal<ConfigFolderText> folder_text);

// What the key input holds: one mask character per character of the key, so the field looks as
// a password field of the key would while the key itself never reaches the page.
std::string masked_key(const std::string& api_key);

}  // namespace tallisk
