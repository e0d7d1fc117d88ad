// Notices and the information dialog in the page. Each call is one run of the bridge script
// and a snippet, released at once: fire and forget. With no page yet a call does nothing.
// UI thread only.
#pragma once

#include "bridge/notify.hpp"

#include <string_view>

namespace tallisk::bridge {

// A notice of the kind at the top right that stays until it is closed; message is HTML.
void notify_perm(std::string_view kind, std::string_view message);
// Closes every notice.
void notify_close();
// The "Information" dialog showing the HTML, with one "Ok" button.
void show_info(std::string_view html);

// One run of the bridge script with the snippet behind it.
void run_in_page(std::string_view snippet);
// The page's own notice that closes by itself; the notices the root view provides.
void show_notice(std::string_view kind, std::string_view message);

}  // namespace tallisk::bridge
