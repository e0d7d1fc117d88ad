// The dark toolbar at the top of a page: one group of buttons in the toolbar frame.
#pragma once

#include "platform/ui/ui.hpp"

#include <string>

namespace tallisk {

// buttons: the group's children; style: the toolbar row's inline style.
inline ui::Element page_toolbar(ui::Children buttons, std::string style) {
  using namespace ui;
  return div(div(div(std::move(buttons))
                     .cls("btn-group me-2")
                     .attr("role", "group")
                     .attr("aria-label", "Basic actions"))
                 .cls("toolbar btn-toolbar")
                 .attr("role", "toolbar")
                 .attr("aria-label", "Toolbar with button groups")
                 .style(std::move(style)))
      .cls("container-fluid")
      .id("toolbar");
}

}  // namespace tallisk
