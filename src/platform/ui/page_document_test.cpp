/*
 * Checks the served document. Before elements come first, a link is wrapped in a late template,
 * and the page slot comment goes ahead of after elements. The load script appears only when a link
 * is present.
 */
#include "platform/ui/page_document.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace tallisk::ui {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(PageDocumentWithServedHead, HoldsTheElementsAroundThePageSlotAndTheLinksUntilTheLoad) {
  const std::string html = page_document({
      .before = {style(raw_text("p { color: red; }")),
                 link_element().attr("rel", "stylesheet").href("http://h/a?x=1&y=2"),
                 script(raw_text("var before = 1 < 2;"))},
      .after = {script(raw_text("var after = 2;"))},
  });
  // The href's & is written as &amp; because attribute values are escaped, while the raw script
  // text keeps its <.
  const std::string main =
      "<div id=\"main\"><style>p { color: red; }</style>"
      "<template data-tallisk-late><link rel=\"stylesheet\" "
      "href=\"http://h/a?x=1&amp;y=2\"></template>"
      "<script>var before = 1 < 2;</script><!--tallisk-page--><script>var after = "
      "2;</script></div>";
  EXPECT_THAT(html, HasSubstr(main));
  // The patcher reads #main, which must be parsed by then; the links go in after both.
  const auto patcher = html.find("window.__tallisk_apply = function");
  const auto late = html.find("window.addEventListener('load'");
  EXPECT_LT(html.find(main), patcher);
  ASSERT_NE(late, std::string::npos);
  EXPECT_LT(patcher, late);
}

TEST(PageDocumentWithServedHead, WithoutLinksOrLaterElementsHasNoSlotAndNoLoadScript) {
  // With after empty no slot is written, and with no link the load script is left out.
  const std::string html = page_document({.before = {style(raw_text("b {}"))}, .after = {}});
  EXPECT_THAT(html, HasSubstr("<div id=\"main\"><style>b {}</style></div>"));
  EXPECT_THAT(html, Not(HasSubstr("<!--tallisk-page-->")));
  EXPECT_THAT(html, Not(HasSubstr("addEventListener('load'")));
}

}  // namespace
}  // namespace tallisk::ui
