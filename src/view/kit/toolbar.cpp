/*
 * Builds toolbar markup: a row div inside div#toolbar, a labelled group for buttons, and buttons
 * made from ToolbarButton descriptions, Back being one of them.
 */
#include "view/kit/toolbar.hpp"

#include <utility>

namespace tallisk::kit {

using namespace ui;

// The row's classes and style go on the inner div. The outer div always carries container-fluid
// and the id "toolbar".
Element page_toolbar(ToolbarRow row, Children parts) {
  return div(div(std::move(parts))
                 .cls(std::move(row.classes))
                 .attr("role", "toolbar")
                 .attr("aria-label", "Toolbar with button groups")
                 .style(std::move(row.style)))
      .cls("container-fluid")
      .id("toolbar");
}

Element basic_actions(Children buttons) {
  return div(std::move(buttons))
      .cls("btn-group me-2")
      .attr("role", "group")
      .attr("aria-label", "Basic actions");
}

// The span is added only when label holds a value, so "" still gives an empty span. An empty
// label_class leaves it without class. aria-label is always written, and disabled only when true.
Element toolbar_button(ToolbarButton spec) {
  Element shown = button(i().cls(std::move(spec.icon)));
  if (spec.label) {
    Element label = span(std::move(*spec.label));
    if (!spec.label_class.empty()) label.cls(std::move(spec.label_class));
    shown.add(std::move(label));
  }
  return std::move(shown)
      .cls(std::move(spec.classes))
      .title(std::move(spec.title))
      .attr("aria-label", std::move(spec.aria_label))
      .attr_if("disabled", spec.disabled);
}

Element back_button() {
  return toolbar_button(
      {.title = "Back", .aria_label = "Back", .icon = "fa-solid fa-arrow-left", .label = "Back"});
}

}  // namespace tallisk::kit
