/*
 * Renders the badge in two looks and compares the whole HTML string, so any change in markup
 * order, classes or style text must be repeated here.
 */
#include "view/kit/credits_badge.hpp"

#include "platform/ui/html.hpp"

#include <gtest/gtest.h>

namespace tallisk::kit {
namespace {

// 1234567 comes out as "1,234,567", grouped in thousands, and -2.5 as "-2.5", keeping its sign and
// fraction. Each case also sets its own background and colour.
TEST(CreditsBadge, TheLabelThenTheGroupedValueInThePagesLook) {
  const struct {
    const char* page;
    float credits;
    CreditsLook look;
    const char* value_badge;
  } cases[] = {
      {"menu",
       1234567.0f,
       {.background = "bg-light", .color = "#4CAF50"},
       R"(<span class="badge bg-light" style="cursor: pointer; color: #4CAF50; font-size: 0.8rem" )"
       R"(title="Your current credits. Not a realtime data.">1,234,567</span>)"},
      {"workspace",
       -2.5f,
       {.background = "bg-dark", .color = "#CDDC39"},
       R"(<span class="badge bg-dark" style="cursor: pointer; color: #CDDC39; font-size: 0.8rem" )"
       R"(title="Your current credits. Not a realtime data.">-2.5</span>)"},
  };
  for (const auto& c : cases) {
    // Only the value badge differs between cases; the label part and the closing tags are fixed.
    // The page name marks which case failed.
    EXPECT_EQ(ui::render_to_html(credits_badge(c.credits, c.look)),
              std::string(R"(<b><span class="badge bg-success me-2"><i class="fa-solid )"
                          R"(fa-hand-holding-dollar me-2"></i>CREDITS</span><a )"
                          R"(class="text-decoration-none text-white">)") +
                  c.value_badge + "</a></b>")
        << c.page;
  }
}

}  // namespace
}  // namespace tallisk::kit
