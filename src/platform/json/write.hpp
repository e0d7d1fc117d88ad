// Writing records and general values as JSON text: the pretty form (two blanks per level, keys in
// declaration order, no final line end) and the compact form of request bodies.
#pragma once

#include "platform/json/record.hpp"
#include "platform/result.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallisk::json {

// Why a value was not written: a text in it is not valid UTF-8, so no reader would take the
// JSON back. Nothing is written then; the bytes are not replaced behind the caller's back.
struct JsonWriteError {
  std::string message;  // "the text of `path` is not valid UTF-8"
};

using Written = Result<std::string, JsonWriteError>;

// A general value in the pretty form: object members in ascending byte order of their keys,
// integers as written, other numbers in their shortest form with a fraction or an exponent.
Written to_pretty_json(const nlohmann::json& value);

namespace detail {

class Writer {
 public:
  explicit Writer(bool pretty) : pretty_(pretty) {}

  bool pretty() const { return pretty_; }
  std::string& out() { return out_; }
  // The member whose value follows, named in the error; the previous one comes back.
  std::string_view enter(std::string_view member) { return std::exchange(member_, member); }
  void leave(std::string_view outer) { member_ = outer; }
  // Appends the JSON string, or notes the first text that is not valid UTF-8.
  void text(std::string_view text);
  void newline_indent(int depth);
  Written finish() &&;

 private:
  bool pretty_;
  std::string out_;
  std::string_view member_;
  std::optional<std::string> refused_;
};

void append_value(Writer& out, const nlohmann::json& value, int depth);

template <class T>
void write_value(Writer& out, const T& value, int depth);

template <class Each>
void write_container(Writer& out, char open, char close, std::size_t count, int depth,
                     Each&& each) {
  out.out() += open;
  if (count == 0) {
    out.out() += close;
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out.out() += ',';
    if (out.pretty()) out.newline_indent(depth + 1);
    each(i, depth + 1);
  }
  if (out.pretty()) out.newline_indent(depth);
  out.out() += close;
}

template <Record R>
void write_record(Writer& out, const R& record, int depth) {
  static constexpr auto names = field_names<R>();
  const std::string_view outer = out.enter({});
  write_container(out, '{', '}', names.size(), depth, [&](std::size_t i, int inner) {
    out.enter(names[i]);
    out.text(names[i]);
    out.out() += out.pretty() ? ": " : ":";
    visit_field<R>(i, [&](const auto& field) { write_value(out, record.*field.member, inner); });
  });
  out.leave(outer);
}

template <class T>
void write_value(Writer& out, const T& value, int depth) {
  if constexpr (std::is_same_v<T, std::string>) {
    out.text(value);
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    if (value) {
      out.text(*value);
    } else {
      out.out() += "null";
    }
  } else if constexpr (std::is_same_v<T, bool>) {
    out.out() += value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::int32_t>) {
    out.out() += std::to_string(value);
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    append_value(out, value, depth);
  } else if constexpr (requires {
                         value.size();
                         value[0];
                       }) {
    write_container(out, '[', ']', value.size(), depth,
                    [&](std::size_t i, int inner) { write_value(out, value[i], inner); });
  } else {
    static_assert(Record<T>, "no JSON writing rule for this field type");
    write_record(out, value, depth);
  }
}

}  // namespace detail

// The pretty form of a record.
template <Record R>
Written to_json(const R& record) {
  detail::Writer out(true);
  detail::write_record(out, record, 0);
  return std::move(out).finish();
}

// The compact form of a record: no blanks, no line ends.
template <Record R>
Written to_compact_json(const R& record) {
  detail::Writer out(false);
  detail::write_record(out, record, 0);
  return std::move(out).finish();
}

}  // namespace tallisk::json
