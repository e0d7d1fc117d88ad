// Builders and HTML text: escaping, raw text, void elements, components.
#include "platform/ui/node.hpp"
#include "platform/ui/html.hpp"
#include "platform/ui/signal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tallisk::ui {
namespace {

// One parameterised case: the input text and the HTML it must come out as.
struct EscapeCase {
  std::string text;
  std::string html;
};

class EscapeTest : public ::testing::TestWithParam<EscapeCase> {};

// Each case is checked twice, as element text and as a title attribute value, since both are
// escaped; non-ASCII text passes unchanged.
TEST_P(EscapeTest, TextAndAttributesAreAlwaysEscaped) {
  const EscapeCase& c = GetParam();
  EXPECT_EQ(render_to_html(span(c.text)), "<span>" + c.html + "</span>");
  EXPECT_EQ(render_to_html(span().title(c.text)), "<span title=\"" + c.html + "\"></span>");
}

INSTANTIATE_TEST_SUITE_P(Texts, EscapeTest,
                         ::testing::Values(EscapeCase{"<script>alert(1)</script>",
                                                      "&lt;script&gt;alert(1)&lt;/script&gt;"},
                                           EscapeCase{"say \"hi\" & 'bye'",
                                                      "say &quot;hi&quot; &amp; &#39;bye&#39;"},
                                           EscapeCase{"Zoë Ångström", "Zoë Ångström"}));

TEST(NodeTest, BuildersReadLikeTheMarkup) {
  const Element tree =
      div(h2("Title"), button("Save").cls("btn").type("button").attr_if("disabled", true),
          input().id("name").value("Ann"), img().attr("src", "logo.png"), br(),
          Children{em("a"), none(), "b"}, when(false, p("hidden")))
          .cls("row")
          .cls("row2");
  // The second cls replaces the first, so only row2 appears; none() and when(false, ...) write
  // nothing, and disabled is written without a value.
  EXPECT_EQ(render_to_html(tree),
            "<div class=\"row2\"><h2>Title</h2><button class=\"btn\" type=\"button\" "
            "disabled>Save</button>"
            "<input id=\"name\" value=\"Ann\"><img src=\"logo.png\"><br><em>a</em>b</div>");
}

// The > and < inside the style and script text stay unescaped.
TEST(NodeTest, RawTextIsWrittenAsItIsInsideStyleAndScript) {
  EXPECT_EQ(render_to_html(Children{style(raw_text("a > b { color: red }")),
                                    script(raw_text("if (a < b) f();"))}),
            "<style>a > b { color: red }</style><script>if (a < b) f();</script>");
}

TEST(NodeTest, RawTextAnywhereElseIsAFatalStop) {
  // div() adds the raw text child at once, so the stop happens while the tree is built.
  EXPECT_DEATH(div(raw_text("<b>")),
               "raw_text is only allowed as the content of <style> or <script>");
  // A component that returns raw_text stops the program too, here during render_to_html.
  EXPECT_DEATH(render_to_html(component([] { return raw_text("<b>"); })),
               "raw_text is only allowed");
}

Element greeting(const std::string& name) { return p("Hello " + name); }

TEST(NodeTest, ComponentsRenderIntoTheHtml) {
  // greeting is a plain function given props; the lambda reads a signal whose initial value, 2, is
  // what the HTML shows.
  const Element tree = div(component(greeting, std::string("Ann")), component([] {
                             auto clicks = use_signal(2);
                             return span(std::to_string(clicks.read()));
                           }));
  EXPECT_EQ(render_to_html(tree), "<div><p>Hello Ann</p><span>2</span></div>");
}

}  // namespace
}  // namespace tallisk::ui
