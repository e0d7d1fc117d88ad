// Notices that stay until they are closed, as the workspace's tasks open them: the page
// remembers one is open, so leaving it does not leave the notice on the next pages for ever.
// UI thread, under the workspace page (elsewhere they only show and close).
#pragma once

#include <string_view>

namespace tallisk::workspace {

// notify_perm, remembered by the page.
void show_lasting_notice(std::string_view kind, std::string_view message);
// notify_close: every notice closes, the lasting ones too.
void close_notices();
// Closes the notices when a lasting one is open, then shows the main menu.
void leave_workspace();

}  // namespace tallisk::workspace
