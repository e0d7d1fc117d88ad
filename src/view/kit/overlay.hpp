// The full-window overlay a page shows while it waits or blocks: dark, centred, above the
// toolbar, taking every click.
#pragma once

#include "platform/ui/ui.hpp"

#include <utility>

namespace tallisk::kit {

inline ui::Element page_overlay(ui::Element content) {
  return ui::div(ui::div(std::move(content)).style("text-align: center; color: white;"))
      .style("position: fixed; inset: 0; top:0; right:0; bottom:0; left:0; display: flex; align-items: center; "
             "justify-content: center; background: rgba(0,0,0,0.9); z-index: 99999");
}

}  // namespace tallisk::kit
