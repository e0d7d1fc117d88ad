#include "bridge/page_message.hpp"

#include "platform/json/read.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace tallisk::bridge {
namespace {

constexpr std::array<std::string_view, 1> api_key_name{"api_key"};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_punctuation(char c) {
  return c == '{' || c == '}' || c == '[' || c == ']' || c == ':' || c == ',';
}
bool is_literal(std::string_view run) { return run == "true" || run == "false" || run == "null"; }

// The string token opening at `open` up to its closing quote, or npos when it never ends. On a
// text the reader took this is the reader's own token: a backslash always escapes one byte, and
// no \u escape it takes holds a quote or a backslash.
std::size_t string_end(std::string_view text, std::size_t open) {
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Whether the string token reads as one of the names, its escapes decoded by the reader's rules.
bool reads_as_one_of(std::string_view token, std::span<const std::string_view> names) {
  const auto named = [&](std::string_view text) {
    return std::ranges::find(names, text) != names.end();
  };
  const std::string_view inner = token.substr(1, token.size() - 2);
  if (inner.find('\\') == std::string_view::npos) return named(inner);
  auto value = json::parse_value(token);
  return value && value->is_string() && named(value->get_ref<const std::string&>());
}

struct Token {
  std::string_view text;  // a string with its quotes, or a run of other bytes (a number)
  bool string;
  bool api_key_value;  // the value of a member named "api_key"
};

// Copies the text with every token for which `hide` holds as "***" (a string) or *** (a run of
// other bytes between white space and punctuation); a string that never ends as "***" and
// nothing after it. One pass, no nesting kept: any depth is fine here.
template <class Hide>
std::string tokens_masked(std::string_view text, Hide hide) {
  std::string out;
  out.reserve(text.size());
  bool after_api_key_name = false;
  for (std::size_t i = 0; i < text.size();) {
    if (is_space(text[i]) || is_punctuation(text[i])) {
      if (!is_space(text[i]) && text[i] != ':') after_api_key_name = false;
      out += text[i++];
      continue;
    }
    if (text[i] != '"') {
      std::size_t end = i;
      while (end < text.size() && !is_space(text[end]) && !is_punctuation(text[end]) &&
             text[end] != '"')
        ++end;
      const Token run{text.substr(i, end - i), false, after_api_key_name};
      out += hide(run) ? std::string_view("***") : run.text;
      after_api_key_name = false;
      i = end;
      continue;
    }
    const std::size_t end = string_end(text, i);
    if (end == std::string_view::npos) {
      out += "\"***\"";
      break;
    }
    const Token token{text.substr(i, end + 1 - i), true, after_api_key_name};
    out += hide(token) ? std::string_view("\"***\"") : token.text;
    // A member name: a colon follows.
    std::size_t next = end + 1;
    while (next < text.size() && is_space(text[next])) ++next;
    after_api_key_name =
        next < text.size() && text[next] == ':' && reads_as_one_of(token.text, api_key_name);
    i = end + 1;
  }
  return out;
}

}  // namespace

PageMessage read_page_message(std::string text) {
  auto incoming = json::from_json<Incoming>(text, json::SkipDepth::budgeted, json::Found::masked);
  return {std::move(text), std::move(incoming)};
}

std::string shown_text(const PageMessage& message) {
  if (!message.incoming) {
    return tokens_masked(
        message.text, [](const Token& token) { return token.string || !is_literal(token.text); });
  }
  if (message.incoming->holds_key()) {
    return tokens_masked(message.text, [](const Token& token) {
      return token.string ? !reads_as_one_of(token.text, key_message_names)
                          : !is_literal(token.text);
    });
  }
  return tokens_masked(message.text,
                       [](const Token& token) { return token.string && token.api_key_value; });
}

}  // namespace tallisk::bridge
