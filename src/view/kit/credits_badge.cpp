/*
 * Renders the credits in bold: a green "CREDITS" badge with an icon, then a link around a badge
 * holding the value as text::shortest_grouped writes it, with the look's background class and
 * figure colour.
 */
#include "view/kit/credits_badge.hpp"

#include "platform/text/number_text.hpp"

#include <fmt/format.h>

namespace tallisk::kit {

using namespace ui;

Element credits_badge(float credits, const CreditsLook& look) {
  return b(
      span(i().cls("fa-solid fa-hand-holding-dollar me-2"), "CREDITS").cls("badge bg-success me-2"),
      a(span(text::shortest_grouped(credits))
            .cls("badge " + look.background)
            .style(fmt::format("cursor: pointer; color: {}; font-size: 0.8rem", look.color))
            .title("Your current credits. Not a realtime data."))
          .cls("text-decoration-none text-white"));
}

}  // namespace tallisk::kit
