/*
 * Opens the display once per process through a function-local static, so every later call returns
 * the first outcome.
 */
#include "platform/window/detail/toolkit.hpp"

#include <gtk/gtk.h>

namespace tallisk::window::detail {

Result<Done, std::string> start_toolkit() {
  static const bool started = gtk_init_check(nullptr, nullptr) != FALSE;
  if (!started) return fail(std::string("cannot open the display"));
  return Done{};
}

}  // namespace tallisk::window::detail
