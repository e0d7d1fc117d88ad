// What a page lays over itself: the full-window overlay it shows while it waits or blocks
// (dark, centred, above the toolbar, taking every click) and the bars fixed at the bottom.
#pragma once

#include "platform/ui/ui.hpp"

#include "generated/asset_names.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace tallisk::kit {

inline ui::Element page_overlay(ui::Element content) {
  return ui::div(ui::div(std::move(content)).style("text-align: center; color: white;"))
      .style(
          "position: fixed; inset: 0; top:0; right:0; bottom:0; left:0; display: flex; "
          "align-items: center; "
          "justify-content: center; background: rgba(0,0,0,0.9); z-index: 99999");
}

// The overlay with the loading picture over the text.
inline ui::Element loading_overlay(std::string text) {
  return page_overlay(ui::Children{
      ui::img()
          .attr("src", assets::asset_url(assets::loading_svg))
          .style("width: 100px; height: auto;"),
      ui::h3(std::move(text)),
  });
}

// A bar across the window, `bottom` above its lower edge, its items spread evenly; no
// background when `background` is empty.
inline std::string bottom_bar_style(std::string_view bottom, std::string_view background) {
  std::string style = "position: fixed; width: 100%; padding: 0.1rem; bottom: ";
  style.append(bottom);
  style += "; left:0; display: flex; justify-content: space-around; align-items: center; ";
  if (!background.empty()) {
    style += "background: ";
    style.append(background);
    style += "; ";
  }
  return style + "z-index: 99999";
}

}  // namespace tallisk::kit
