#include "platform/json/debug_text.hpp"

#include "platform/json/float_text.hpp"
#include "platform/json/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tallisk::json {
namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

constexpr CodePointRange escaped_code_points[] = {
#include "platform/json/escaped_code_points.inc"
};

bool shown_escaped(char32_t cp) {
  const auto* it = std::upper_bound(std::begin(escaped_code_points), std::end(escaped_code_points), cp,
                                    [](char32_t c, const CodePointRange& r) { return c < r.first; });
  return it != std::begin(escaped_code_points) && cp <= std::prev(it)->last;
}

void append_number(std::string& out, const nlohmann::json& number) {
  if (number.is_number_float()) {
    out += float_json_text(number.get<double>());
  } else if (number.is_number_unsigned()) {
    out += std::to_string(number.get<std::uint64_t>());
  } else {
    out += std::to_string(number.get<std::int64_t>());
  }
}

void append_value(std::string& out, const nlohmann::json& value, std::string_view masked_member) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      out += "Null";
      return;
    case nlohmann::json::value_t::boolean:
      out += value.get<bool>() ? "Bool(true)" : "Bool(false)";
      return;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      out += "Number(";
      append_number(out, value);
      out += ')';
      return;
    case nlohmann::json::value_t::string:
      out += "String(" + debug_text(value.get_ref<const std::string&>()) + ")";
      return;
    case nlohmann::json::value_t::array: {
      out += "Array [";
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ", ";
        first = false;
        append_value(out, element, {});
      }
      out += ']';
      return;
    }
    case nlohmann::json::value_t::object: {
      out += "Object {";
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ", ";
        first = false;
        out += debug_text(key) + ": ";
        if (!masked_member.empty() && key == masked_member) {
          out += "***";
        } else {
          append_value(out, member, {});
        }
      }
      out += '}';
      return;
    }
    case nlohmann::json::value_t::binary:
      out += "Null";
      return;
  }
}

}  // namespace

std::string debug_text(std::string_view text) {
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
    if (shown_escaped(cp)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
    } else if (cp == 0xFFFD && pos - start == 1) {
      append_utf8(out, cp);
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  out += '"';
  return out;
}

std::string debug_text(bool value) { return value ? "true" : "false"; }
std::string debug_text(std::int64_t value) { return std::to_string(value); }
std::string debug_text(std::int32_t value) { return std::to_string(value); }
std::string debug_text(std::uint64_t value) { return std::to_string(value); }
std::string debug_text(double value) { return float_debug_text(value); }

std::string debug_text(const nlohmann::json& value, std::string_view masked_member) {
  std::string out;
  append_value(out, value, masked_member);
  return out;
}

}  // namespace tallisk::json
