#include "platform/json/write.hpp"

#include "platform/json/float_text.hpp"

namespace tallisk::json {

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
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
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
  }
  out.append(text, start, text.size() - start);
  out += '"';
}

namespace detail {

void append_newline_indent(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void append_value(std::string& out, const nlohmann::json& value, Layout layout) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      // nlohmann's object map keeps its keys in ascending byte order.
      auto member = value.begin();
      write_container(out, '{', '}', value.size(), layout, [&](std::size_t, Layout inner) {
        append_json_string(out, member.key());
        out += layout.pretty ? ": " : ":";
        append_value(out, member.value(), inner);
        ++member;
      });
      return;
    }
    case nlohmann::json::value_t::array:
      write_container(out, '[', ']', value.size(), layout,
                      [&](std::size_t i, Layout inner) { append_value(out, value[i], inner); });
      return;
    case nlohmann::json::value_t::string:
      append_json_string(out, value.get_ref<const std::string&>());
      return;
    case nlohmann::json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case nlohmann::json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case nlohmann::json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    case nlohmann::json::value_t::number_float: {
      const double number = value.get<double>();
      out += std::isfinite(number) ? float_json_text(number) : "null";
      return;
    }
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
      out += "null";
      return;
  }
}

}  // namespace detail

std::string to_pretty_json(const nlohmann::json& value) {
  std::string out;
  detail::append_value(out, value, {.pretty = true});
  return out;
}

}  // namespace tallisk::json
