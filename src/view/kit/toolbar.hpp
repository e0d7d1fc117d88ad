// The dark toolbar at the top of a page and its buttons. A page's toolbar reads like its table:
//   kit::page_toolbar({.style = kit::fixed_toolbar_style},
//                     {kit::basic_actions({kit::back_button().on_click(go_back),
//                                          kit::toolbar_button({.title = "Save", .aria_label =
//                                          "Save",
//                                                               .icon = "fa-solid fa-floppy-disk",
//                                                               .label = "Save"})
//                                              .on_click(save)})});
#pragma once

#include "platform/ui/ui.hpp"

#include <optional>
#include <string>

namespace tallisk::kit {

// The row's style of a toolbar that stays at the window's top while the page scrolls.
inline constexpr const char* fixed_toolbar_style =
    "background: #1a1b1d; padding:0; padding-left: 0.5rem; position: fixed; width: 100%;";

struct ToolbarRow {
  std::string classes = "toolbar btn-toolbar";
  std::string style{};
};

// div.container-fluid#toolbar holding the row (role "toolbar", aria-label "Toolbar with button
// groups"), which holds the parts: button groups and whatever stands beside them.
ui::Element page_toolbar(ToolbarRow row, ui::Children parts);

// The group of buttons: div.btn-group.me-2, role "group", aria-label "Basic actions".
ui::Element basic_actions(ui::Children buttons);

struct ToolbarButton {
  std::string title{};
  std::string aria_label{};  // written even when empty
  std::string icon{};        // the classes of the i element
  // The span after the icon: none when unset; an empty text still makes an (empty) span.
  std::optional<std::string> label{};
  std::string label_class = "ms-2";  // empty: a span without class
  std::string classes = "btn btn-outline-dark text-warning";
  bool disabled = false;
};

// The button; its click handler is chained: toolbar_button({...}).on_click(handler).
ui::Element toolbar_button(ToolbarButton button);

// The pages' Back: title, aria-label and label "Back", the icon "fa-solid fa-arrow-left".
ui::Element back_button();

}  // namespace tallisk::kit
