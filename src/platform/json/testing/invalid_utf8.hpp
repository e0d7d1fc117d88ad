// Texts that are not valid UTF-8, each with the fault at a place where checks tend to slip:
// the first or last byte, a sequence cut short, an overlong form, an encoded surrogate.
#pragma once

#include <string>
#include <vector>

namespace tallisk::json::testing {

struct InvalidUtf8 {
  const char* name;
  std::string text;
};

inline const std::vector<InvalidUtf8>& invalid_utf8_texts() {
  static const std::vector<InvalidUtf8> texts{
      {"first byte", "\xE9t\xC3\xA9"},
      {"last byte", "/home/t/caf\xE9"},
      {"truncated two-byte sequence", "caf\xC3"},
      {"truncated four-byte sequence", "smile \xF0\x9F\x98 end"},
      {"overlong slash",
       "a\xC0\xAF"
       "b"},
      {"overlong three-byte NUL", "a\xE0\x80\x80"},
      {"high surrogate", "\xED\xA0\x80"},
      {"low surrogate at the end", "x\xED\xBF\xBF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"lone continuation byte", "\x80"},
  };
  return texts;
}

}  // namespace tallisk::json::testing
