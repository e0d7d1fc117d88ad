// hear_select PID ELEMENT_ID OUTPUT: writes to OUTPUT, as JSON, what a screen reader hears of the
// select with that element id in the window of process PID through the accessibility bus
// (AT-SPI): {"options": [names in order], "chosen": [names of the selected ones]}. Exits 1
// when it finds no such select. A process of its own, as a screen reader is: in the window's
// process, the reads that answer through its own bridge tie up its D-Bus connection.
#include "platform/glib/handles.hpp"

#include <atspi/atspi.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

namespace {

using tallisk::glib::GObjectPtr;
using Accessible = GObjectPtr<AtspiAccessible>;

// A read fails only when the object has gone meanwhile: it then reads as empty.
std::vector<Accessible> children_of(AtspiAccessible* parent) {
  std::vector<Accessible> children;
  const gint count = atspi_accessible_get_child_count(parent, nullptr);
  for (gint i = 0; i < count; ++i) {
    if (Accessible child{atspi_accessible_get_child_at_index(parent, i, nullptr)})
      children.push_back(std::move(child));
  }
  return children;
}

std::string name_of(AtspiAccessible* accessible) {
  const tallisk::glib::GCharPtr name(atspi_accessible_get_name(accessible, nullptr));
  return name ? name.get() : "";
}

bool is_selected(AtspiAccessible* accessible) {
  const GObjectPtr<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
  return states && atspi_state_set_contains(states.get(), ATSPI_STATE_SELECTED);
}

// WebKit gives each element's id attribute to its accessible.
bool has_element_id(AtspiAccessible* accessible, const std::string& id) {
  const tallisk::glib::GHashTablePtr attributes(
      atspi_accessible_get_attributes(accessible, nullptr));
  if (!attributes) return false;
  const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes.get(), "id"));
  return value != nullptr && id == value;
}

Accessible find_element(Accessible at, const std::string& id) {
  if (has_element_id(at.get(), id)) return at;
  for (Accessible& child : children_of(at.get())) {
    if (Accessible found = find_element(std::move(child), id)) return found;
  }
  return nullptr;
}

Accessible application_of(guint pid) {
  const Accessible desktop(atspi_get_desktop(0));
  for (Accessible& application : children_of(desktop.get())) {
    if (atspi_accessible_get_process_id(application.get(), nullptr) == pid)
      return std::move(application);
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || atspi_init() < 0) return 2;
  Accessible application = application_of(static_cast<guint>(std::stoul(argv[1])));
  if (!application) return 1;
  const Accessible select = find_element(std::move(application), argv[2]);
  if (!select) return 1;
  nlohmann::json heard = {{"options", nlohmann::json::array()},
                          {"chosen", nlohmann::json::array()}};
  // WebKit shows a select as a combo box holding a menu of its options.
  for (const Accessible& menu : children_of(select.get())) {
    for (const Accessible& option : children_of(menu.get())) {
      heard["options"].push_back(name_of(option.get()));
      if (is_selected(option.get())) heard["chosen"].push_back(name_of(option.get()));
    }
  }
  std::ofstream(argv[3]) << heard.dump();
  return 0;
}
