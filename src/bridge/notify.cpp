#include "bridge/notify.hpp"

#include "bridge/page_helpers.hpp"
#include "platform/ui/context.hpp"

namespace tallisk {

Notices page_notices() {
  if (std::optional<Notices> provided = ui::try_use_context<Notices>()) return *std::move(provided);
  return Notices(bridge::show_notice);
}

void notify(std::string_view kind, std::string_view text) { page_notices()(kind, text); }

}  // namespace tallisk
