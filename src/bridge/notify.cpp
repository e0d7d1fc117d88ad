/*
 * Uses the Notices the view context provides to the current component; with none, wraps
 * show_notice, so the notice runs as page script.
 */
#include "bridge/notify.hpp"

#include "bridge/page_helpers.hpp"
#include "platform/ui/context.hpp"

namespace tallisk::bridge {

store::Notices page_notices() {
  if (std::optional<store::Notices> provided = ui::try_use_context<store::Notices>())
    return *std::move(provided);
  return store::Notices(show_notice);
}

void notify(std::string_view kind, std::string_view text) { page_notices()(kind, text); }

}  // namespace tallisk::bridge
