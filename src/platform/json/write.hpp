// Writing records and general values as JSON text: the pretty form (two blanks per level, keys in
// declaration order, no final line end) and the compact form of request bodies.
#pragma once

#include "platform/json/record.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallisk::json {

// A JSON string: \" and \\ escaped, \b \t \n \f \r, other control characters as \u00xx,
// everything else as its UTF-8 bytes.
void append_json_string(std::string& out, std::string_view text);

// A general value in the pretty form: object members in ascending byte order of their keys,
// integers as written, other numbers in their shortest form with a fraction or an exponent.
std::string to_pretty_json(const nlohmann::json& value);

namespace detail {

struct Layout {
  bool pretty;
  int depth = 0;
};

void append_newline_indent(std::string& out, int depth);
void append_value(std::string& out, const nlohmann::json& value, Layout layout);

template <class T>
void write_value(std::string& out, const T& value, Layout layout);

template <class Each>
void write_container(std::string& out, char open, char close, std::size_t count, Layout layout, Each&& each) {
  out += open;
  if (count == 0) {
    out += close;
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    if (layout.pretty) append_newline_indent(out, layout.depth + 1);
    each(i, Layout{layout.pretty, layout.depth + 1});
  }
  if (layout.pretty) append_newline_indent(out, layout.depth);
  out += close;
}

template <Record R>
void write_record(std::string& out, const R& record, Layout layout) {
  static constexpr auto names = field_names<R>();
  write_container(out, '{', '}', names.size(), layout, [&](std::size_t i, Layout inner) {
    append_json_string(out, names[i]);
    out += layout.pretty ? ": " : ":";
    visit_field<R>(i, [&](const auto& field) { write_value(out, record.*field.member, inner); });
  });
}

template <class T>
void write_value(std::string& out, const T& value, Layout layout) {
  if constexpr (std::is_same_v<T, std::string>) {
    append_json_string(out, value);
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    if (value) {
      append_json_string(out, *value);
    } else {
      out += "null";
    }
  } else if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::int32_t>) {
    out += std::to_string(value);
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    append_value(out, value, layout);
  } else if constexpr (requires { value.size(); value[0]; }) {
    write_container(out, '[', ']', value.size(), layout,
                    [&](std::size_t i, Layout inner) { write_value(out, value[i], inner); });
  } else {
    static_assert(Record<T>, "no JSON writing rule for this field type");
    write_record(out, value, layout);
  }
}

}  // namespace detail

// The pretty form of a record.
template <Record R>
std::string to_json(const R& record) {
  std::string out;
  detail::write_record(out, record, {.pretty = true});
  return out;
}

// The compact form of a record: no blanks, no line ends.
template <Record R>
std::string to_compact_json(const R& record) {
  std::string out;
  detail::write_record(out, record, {.pretty = false});
  return out;
}

}  // namespace tallisk::json
