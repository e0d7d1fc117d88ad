// For the tests of the log lines that print texts from outside: texts holding control characters
// or characters that reorder or break a line, and a printable one, each with what a line shows
// of it.
#pragma once

#include <string_view>

namespace tallisk::text::testing {

struct ControlText {
  std::string_view what;
  std::string_view text;
  std::string_view shown;
};

inline constexpr ControlText control_texts[] = {
    {"an escape sequence", "\x1b[2J\x1b[1;31mred", R"(\u{1b}[2J\u{1b}[1;31mred)"},
    {"CR", "fake\rline", R"(fake\u{d}line)"},
    {"LF", "two\nlines", R"(two\u{a}lines)"},
    {"DEL", "a\u007fb", R"(a\u{7f}b)"},
    {"a C1 control", "\u009b31mred", R"(\u{9b}31mred)"},
    {"a right-to-left override", "Year 9\u202e01 ssalC", R"(Year 9\u{202e}01 ssalC)"},
    {"the bidirectional marks", "a\u200eb\u200fc\u061cd", R"(a\u{200e}b\u{200f}c\u{61c}d)"},
    {"embeddings and overrides", "\u202a\u202b\u202c\u202d", R"(\u{202a}\u{202b}\u{202c}\u{202d})"},
    {"isolates", "\u2066a\u2067b\u2068c\u2069", R"(\u{2066}a\u{2067}b\u{2068}c\u{2069})"},
    {"the line and paragraph separators", "one\u2028two\u2029three",
     R"(one\u{2028}two\u{2029}three)"},
    // Combining marks and joiners stay: they only shape the letters next to them.
    {"printable UTF-8", "Zoë Zoe\u0308 名前 \"A\" \\ 😀 👩\u200d💻",
     "Zoë Zoe\u0308 名前 \"A\" \\ 😀 👩\u200d💻"},
};

}  // namespace tallisk::text::testing
