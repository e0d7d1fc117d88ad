// What a screen reader hears of the program's window through the accessibility bus (AT-SPI): a
// select's options and the one chosen, by their accessible names. Needs an accessibility bus
// (dbus-run-session gives the test a session bus, which starts one when asked) and GTK's bridge
// to it (NO_AT_BRIDGE unset).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tallisk::window::testing {

struct HeardSelect {
  std::vector<std::string> options;  // in order
  std::vector<std::string> chosen;   // the options it says are selected
};

// UI thread: the window answers through this thread's loop, which runs meanwhile. The select of
// that element id in this process's window as a screen reader hears it; empty when it hears none.
std::optional<HeardSelect> hear_select(const std::string& element_id);

}  // namespace tallisk::window::testing
