#include "platform/text/escape.hpp"

#include "platform/text/hex_digit.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace tallisk::text {
namespace {

// The escape of U+2028 or U+2029 when the text starts with one, else empty: the two separators
// end a line inside older script strings; written out they stay text.
std::string_view separator_escape(std::string_view rest) {
  if (rest.starts_with("\u2028")) return "\\u2028";
  if (rest.starts_with("\u2029")) return "\\u2029";
  return {};
}
constexpr std::size_t separator_size = std::string_view("\u2028").size();

void append_json_escaped(std::string& out, std::string_view text, bool escape_separators) {
  out += '"';
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool lead_of_separator = escape_separators && c == 0xE2;
    if (c >= 0x20 && c != '"' && c != '\\' && !lead_of_separator) continue;
    if (lead_of_separator) {
      const std::string_view escape = separator_escape(text.substr(i));
      if (escape.empty()) continue;
      out.append(text, start, i - start);
      out += escape;
      i += separator_size - 1;
      start = i + 1;
      continue;
    }
    out.append(text, start, i - start);
    start = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default: out += "\\u00"; append_hex_byte(out, c);
    }
  }
  out.append(text, start, text.size() - start);
  out += '"';
}

struct CodePointRange {
  char32_t first;
  char32_t last;
  bool in_plain_lines;  // escaped by escape_controls as well
};

// Control, format, private-use, unassigned and separator characters other than the blank, and
// the combining ones: a debug text shows them as \u{hex}. The plain lines escape only the
// controls and the characters that reorder or break a line.
constexpr CodePointRange escaped_code_points[] = {
#include "platform/text/escaped_code_points.inc"
};

// Where a debug text escapes the code point, and whether plain lines do too.
enum class Escaped { no, in_debug_texts, everywhere };

Escaped escaped(char32_t cp) {
  const auto* it =
      std::upper_bound(std::begin(escaped_code_points), std::end(escaped_code_points), cp,
                       [](char32_t c, const CodePointRange& r) { return c < r.first; });
  if (it == std::begin(escaped_code_points) || cp > std::prev(it)->last) return Escaped::no;
  return std::prev(it)->in_plain_lines ? Escaped::everywhere : Escaped::in_debug_texts;
}

// One decoded code point and the bytes it came from, as a log line shows it: as \u{hex} when
// `escaped`, as U+FFFD when it was a byte that is not UTF-8 (the character itself takes three
// bytes), else as its bytes.
void append_shown(std::string& out, std::string_view bytes, char32_t cp, bool escaped) {
  if (escaped) {
    out += "\\u{";
    int shift = 20;
    while (shift > 0 && (cp >> shift) == 0) shift -= 4;
    for (; shift >= 0; shift -= 4) out += hex_digit(static_cast<unsigned>(cp >> shift));
    out += '}';
  } else if (cp == 0xFFFD && bytes.size() == 1) {
    append_utf8(out, cp);
  } else {
    out.append(bytes);
  }
}

}  // namespace

std::string escape_html(std::string_view text) {
  if (!is_valid_utf8(text)) return escape_html(utf8_lossy(text));
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string escape_script_string(std::string_view text, Quote quote) {
  const char enclosing = quote == Quote::single_quote   ? '\''
                         : quote == Quote::double_quote ? '"'
                                                        : '`';
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const std::string_view rest = text.substr(i);
    if (const std::string_view escape = separator_escape(rest); !escape.empty()) {
      out += escape;
      i += separator_size - 1;
    } else if (c == '\\' || c == enclosing) {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '$' && quote == Quote::backtick && rest.starts_with("${")) {
      out += "\\$";
    } else {
      out += c;
    }
  }
  return out;
}

void append_json_string(std::string& out, std::string_view utf8_text) {
  append_json_escaped(out, utf8_text, false);
}

void append_script_json_string(std::string& out, std::string_view text) {
  if (is_valid_utf8(text)) {
    append_json_escaped(out, text, true);
  } else {
    append_json_escaped(out, utf8_lossy(text), true);
  }
}

std::string escape_path_segment(std::string_view text) {
  const bool dot_segment = text == "." || text == "..";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved && !dot_segment) {
      out += c;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += upper_hex_digit(byte >> 4U);
    out += upper_hex_digit(byte);
  }
  return out;
}

std::string debug_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = next_code_point(text, pos);
    switch (cp) {
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case '\0': out += "\\0"; continue;
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    append_shown(out, text.substr(start, pos - start), cp, escaped(cp) != Escaped::no);
  }
  out += '"';
  return out;
}

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = next_code_point(text, pos);
    append_shown(out, text.substr(start, pos - start), cp, escaped(cp) == Escaped::everywhere);
  }
  return out;
}

std::string replace_all(std::string_view text, std::string_view placeholder,
                        std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(placeholder); at != std::string_view::npos;
       at = text.find(placeholder, from)) {
    out.append(text.substr(from, at - from));
    out.append(replacement);
    from = at + placeholder.size();
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace tallisk::text
