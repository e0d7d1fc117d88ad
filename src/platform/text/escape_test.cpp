#include "platform/text/escape.hpp"

#include <gtest/gtest.h>

namespace tallisk::text {
namespace {

TEST(EscapeHtml, MarkupCharactersBecomeEntities) {
  struct Case {
    std::string_view input, expected;
  } cases[] = {
      {"plain / path", "plain / path"},
      {"<img src=x onerror='a()'>", "&lt;img src=x onerror=&#39;a()&#39;&gt;"},
      {"Tom & \"Jerry\"", "Tom &amp; &quot;Jerry&quot;"},
      {"", ""},
      {"Zoë", "Zoë"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_html(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace tallisk::text
