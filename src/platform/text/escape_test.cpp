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
      {"caf\xE9 <\xC3>", "caf\uFFFD &lt;\uFFFD&gt;"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_html(c.input), c.expected) << c.input;
}

TEST(EscapeScriptString, EachQuotingEscapesItsOwnMarkAndTheLineBreakers) {
  using enum Quote;
  struct Case {
    Quote quote;
    std::string_view input, expected;
  } cases[] = {
      {single_quote, "plain text", "plain text"},
      {single_quote, "", ""},
      {single_quote, "it's", "it\\'s"},
      {single_quote, "say \"hi\" `now`", "say \"hi\" `now`"},
      {double_quote, "say \"hi\"", "say \\\"hi\\\""},
      {double_quote, "it's `x`", "it's `x`"},
      {backtick, "a `b` 'c' \"d\"", "a \\`b\\` 'c' \"d\""},
      {single_quote, "C:\\dir\\file", "C:\\\\dir\\\\file"},
      {double_quote, "\\\"", "\\\\\\\""},
      {single_quote, "one\ntwo\r\nthree", "one\\ntwo\\r\\nthree"},
      {backtick, "one\ntwo\rthree", "one\\ntwo\\rthree"},
      {double_quote, "a\u2028b\u2029c", "a\\u2028b\\u2029c"},
      // Only the separators themselves: their neighbours in UTF-8 stay as they are.
      {single_quote, "\u2027\u202a Zoë", "\u2027\u202a Zoë"},
      {single_quote, "</script><script>alert(1)</script>", "</script><script>alert(1)</script>"},
      // "${" opens a substitution only in a backtick body.
      {backtick, "${x} and $y and $ {z} and $${w}", "\\${x} and $y and $ {z} and $\\${w}"},
      {single_quote, "${x}", "${x}"},
      {double_quote, "${x}", "${x}"},
      {backtick, "\\${x}", "\\\\\\${x}"},
      {backtick, "ends with $", "ends with $"},
      {single_quote, std::string_view("nul\0tab\t", 8), std::string_view("nul\0tab\t", 8)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_script_string(c.input, c.quote), c.expected)
        << c.input << " in quoting " << static_cast<int>(c.quote);
  }
}

TEST(ReplaceAll, ReplacesEveryOccurrenceAndNothingElse) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"", ""},
      {"no placeholder", "no placeholder"},
      {"@@", "<addr>"},
      {"@@@@", "<addr><addr>"},
      {"a@@b@@", "a<addr>b<addr>"},
      {"@@@", "<addr>@"},
  };
  for (const auto& c : cases) EXPECT_EQ(replace_all(c.text, "@@", "<addr>"), c.expected) << c.text;
}

}  // namespace
}  // namespace tallisk::text
