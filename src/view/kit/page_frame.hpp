// The frame a page renders its markup in: it names the page (data-page, which tests find it
// by) and takes no part in the layout (the page style's display: contents), so the markup lays
// out as if it stood straight in #main.
#pragma once

#include "platform/ui/ui.hpp"

#include <string>
#include <utility>

namespace tallisk::kit {

template <class... C>
ui::Element page_frame(std::string name, C&&... markup) {
  return ui::div(std::forward<C>(markup)...).cls("page-frame").attr("data-page", std::move(name));
}

}  // namespace tallisk::kit
