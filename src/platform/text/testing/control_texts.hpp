// For the tests of the log lines that print texts from outside: texts holding control characters
// and a printable one, each with what a line shows of it.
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
    {"printable UTF-8", "Zoë 名前 \"A\" \\ 😀", "Zoë 名前 \"A\" \\ 😀"},
};

}  // namespace tallisk::text::testing
