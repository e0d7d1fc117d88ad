#include "bridge/page_message.hpp"

#include "platform/json/debug_text.hpp"
#include "platform/json/read.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace tallisk::bridge {
namespace {

// The names the records of a key message read, and its method: they hide nothing.
constexpr std::array<std::string_view, 4> names_shown{"method_name", "payload", "api_key",
                                                      key_method};
constexpr std::array<std::string_view, 1> api_key_name{"api_key"};

// A save_api_key message: every text in it may be the key.
bool holds_key(const Incoming& message) { return message.method_name == key_method; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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
  std::string_view text;  // with its quotes
  bool api_key_value;     // the value of a member named "api_key"
};

// Copies the text with every string token for which `hide` holds as "***" (a string that never
// ends as "***" and nothing after it). One pass, no nesting kept: any depth is fine here.
template <class Hide>
std::string strings_masked(std::string_view text, Hide hide) {
  std::string out;
  out.reserve(text.size());
  bool after_api_key_name = false;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '"') {
      if (!is_space(text[i]) && text[i] != ':') after_api_key_name = false;
      out += text[i++];
      continue;
    }
    const std::size_t end = string_end(text, i);
    if (end == std::string_view::npos) {
      out += "\"***\"";
      break;
    }
    const Token token{text.substr(i, end + 1 - i), after_api_key_name};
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
  auto incoming = json::from_json<Incoming>(text, json::SkipDepth::budgeted);
  return {std::move(text), std::move(incoming)};
}

std::string shown_text(const PageMessage& message) {
  if (!message.incoming) return strings_masked(message.text, [](const Token&) { return true; });
  if (holds_key(*message.incoming)) {
    return strings_masked(
        message.text, [](const Token& token) { return !reads_as_one_of(token.text, names_shown); });
  }
  return strings_masked(message.text, [](const Token& token) { return token.api_key_value; });
}

nlohmann::json shown_payload(const Incoming& message) {
  return holds_key(message) ? json::texts_masked(message.payload, names_shown) : message.payload;
}

}  // namespace tallisk::bridge
