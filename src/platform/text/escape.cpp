#include "platform/text/escape.hpp"

#include "platform/json/utf8.hpp"

namespace tallisk::text {

std::string escape_html(std::string_view text) {
  if (!json::is_valid_utf8(text)) return escape_html(json::utf8_lossy(text));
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
  static constexpr std::string_view line_separator = "\u2028";
  static constexpr std::string_view paragraph_separator = "\u2029";
  const char enclosing = quote == Quote::single_quote   ? '\''
                         : quote == Quote::double_quote ? '"'
                                                        : '`';
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const std::string_view rest = text.substr(i);
    // The two separators end a line inside older script strings; written out they stay text.
    if (rest.starts_with(line_separator) || rest.starts_with(paragraph_separator)) {
      out += rest.starts_with(line_separator) ? "\\u2028" : "\\u2029";
      i += line_separator.size() - 1;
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

std::string replace_all(std::string_view text, std::string_view placeholder, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(placeholder); at != std::string_view::npos; at = text.find(placeholder, from)) {
    out.append(text.substr(from, at - from));
    out.append(replacement);
    from = at + placeholder.size();
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace tallisk::text
