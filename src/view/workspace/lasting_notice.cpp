/*
 * Wraps notify_perm and notify_close so the workspace page's lasting_notice_open cell tracks
 * whether a lasting notice is shown.
 */
#include "view/workspace/lasting_notice.hpp"

#include "bridge/page_helpers.hpp"
#include "model/route.hpp"
#include "platform/ui/context.hpp"
#include "platform/ui/router.hpp"
#include "view/workspace/workspace_cells.hpp"

namespace tallisk::workspace {
namespace {

void remember_open(bool open) {
  // Outside the workspace page, try_use_context finds no page and nothing is remembered.
  if (const auto page = ui::try_use_context<WorkspacePage>()) *page->lasting_notice_open = open;
}

bool one_open() {
  const auto page = ui::try_use_context<WorkspacePage>();
  return page && *page->lasting_notice_open;
}

}  // namespace

void show_lasting_notice(std::string_view kind, std::string_view message) {
  bridge::notify_perm(kind, message);
  remember_open(true);
}

void close_notices() {
  bridge::notify_close();
  remember_open(false);
}

void leave_workspace() {
  // With no lasting notice open, leaving does not close the ordinary notices.
  if (one_open()) close_notices();
  ui::navigate_to(Route::AppMenu);
}

}  // namespace tallisk::workspace
