/*
 * Tests each escaping function against a table of inputs and expected outputs. Each table is run
 * in a loop that streams the input or the expected text as the failure message. escape_controls
 * also runs over the shared control_texts table, which the log-line tests use as well.
 */
#include "platform/text/escape.hpp"

#include "platform/text/testing/control_texts.hpp"

#include <gtest/gtest.h>

namespace tallisk::text {
namespace {

// In the last case the lone bytes E9 and C3 are not UTF-8, so each becomes U+FFFD before the
// entities are applied.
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

// In "$${w}" the first '$' is followed by '$', not '{', so only the second is escaped, giving
// "$\\${w}".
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

// "100%25" shows that an existing escape is escaped again: its '%' becomes %25, giving "100%2525".
TEST(EscapePathSegment, KeepsTheUnreservedCharactersAndEscapesEveryOtherByte) {
  struct Case {
    std::string_view input, expected;
  } cases[] = {
      {"0A1B2C", "0A1B2C"},
      {"az-AZ_09.~", "az-AZ_09.~"},
      {"", ""},
      {"../../API/X?Y=1#Z", "..%2F..%2FAPI%2FX%3FY%3D1%23Z"},
      {"a b+c&d;e,f", "a%20b%2Bc%26d%3Be%2Cf"},
      {"100%25", "100%2525"},
      {"C:\\x'y\"z", "C%3A%5Cx%27y%22z"},
      {"Zo\u00EB", "Zo%C3%AB"},
      {std::string_view("nul\0\n\x7f\xff", 7), "nul%00%0A%7F%FF"},
      // A segment of dots alone would move along the path; with anything beside them it is a name.
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"...", "..."},
      {"..a", "..a"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_path_segment(c.input), c.expected) << c.input;
}

// The '/' stays, since only controls, the quote mark and the backslash are escaped.
TEST(JsonString, QuotesBackslashesAndControlCharactersAreEscaped) {
  std::string out;
  append_json_string(out, std::string("\b\f\x01\x1f/", 5));
  EXPECT_EQ(out, R"("\b\f\u0001\u001f/")");
}

// F0 9F 98 starts a four-byte sequence, but a space stands where the last byte belongs. Decoding
// fails at each of the three bytes, one byte at a time, so three U+FFFD appear.
TEST(ScriptJsonString,
     TheSeparatorsAreEscapedTooAndTextsThatAreNotUtf8ShowTheReplacementCharacter) {
  struct Case {
    std::string_view input, expected;
  } cases[] = {
      {"caf\xE9 \xF0\x9F\x98 \"ok\" \xC3\xA9",
       "\"caf\uFFFD \uFFFD\uFFFD\uFFFD \\\"ok\\\" \u00E9\""},
      {"a\u2028b\u2029c\n", R"("a\u2028b\u2029c\n")"},
      {"\u2027\u202a \xE2", "\"\u2027\u202a \uFFFD\""},
  };
  for (const auto& c : cases) {
    std::string out;
    append_script_json_string(out, c.input);
    EXPECT_EQ(out, c.expected) << c.input;
  }
  // Without the script variant, U+2028 stays as its UTF-8 bytes.
  std::string plain;
  append_json_string(plain, "a\u2028b");
  EXPECT_EQ(plain, "\"a\u2028b\"");
}

TEST(DebugQuoted, TextsAreQuotedAndEscaped) {
  struct Case {
    std::string_view input, expected;
  } cases[] = {
      {"plain", R"("plain")"},
      {"C:\\Projects\\\"x\"", R"("C:\\Projects\\\"x\"")"},
      {std::string_view("t\tr\rn\nz\0", 8), R"("t\tr\rn\nz\0")"},
      {"\x01\x7f", R"("\u{1}\u{7f}")"},
      {"it's", R"("it's")"},
      {"Zoë 名前 😀", "\"Zoë 名前 😀\""},
      {"a\xc2\xa0"
       "b",
       R"("a\u{a0}b")"},
      {"e\xcc\x81", R"("e\u{301}")"},
      {"\xe2\x80\xa8", R"("\u{2028}")"},
      {"\xff", "\"\xef\xbf\xbd\""},
      {"\xf4\x8f\xbf\xbf", R"("\u{10ffff}")"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_quoted(c.input), c.expected) << c.expected;
}

// No-break space (C2 A0) is escaped by debug_quoted but stays here; only the plain-line ranges are
// escaped.
TEST(EscapeControls, ControlCharactersShowAsEscapesAndPrintableTextStaysAsItIs) {
  for (const testing::ControlText& c : testing::control_texts) {
    EXPECT_EQ(escape_controls(c.text), c.shown) << c.what;
  }
  struct Case {
    std::string_view input, expected;
  } cases[] = {
      {"a\tb", R"(a\u{9}b)"},
      {std::string_view("a\0b", 3), R"(a\u{0}b)"},
      {"\xc2\x85\xc2\x80\xc2\x9f\xc2\xa0", "\\u{85}\\u{80}\\u{9f}\xc2\xa0"},
      {"a\x9b"
       "b\xff\xef\xbf\xbd",
       "a\xef\xbf\xbd"
       "b\xef\xbf\xbd\xef\xbf\xbd"},
      {R"(C:\Projects\u{1b}.bvp)", R"(C:\Projects\u{1b}.bvp)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_controls(c.input), c.expected) << c.expected;
}

// "@@@" matches at 0, and the search resumes at 2 and finds nothing, so matches never overlap and
// the last '@' stays.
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
