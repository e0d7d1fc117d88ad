/*
 * Turns values into JSON text through a Writer that appends to one string. append_value walks a
 * general nlohmann value, object members in the map's key order and arrays by index, and uses
 * write_container for brackets, commas and pretty indentation. Writer::text is the one path for
 * strings and keys. The first text that is not valid UTF-8 is noted with the member name current
 * at that moment, later texts are skipped, and finish then returns that error in place of the
 * partial output.
 */
#include "platform/json/write.hpp"

#include "platform/json/float_text.hpp"
#include "platform/text/escape.hpp"
#include "platform/text/utf8.hpp"

#include <fmt/format.h>

namespace tallisk::json {
namespace detail {

void Writer::text(std::string_view text) {
  // After a refusal, punctuation is still appended, but finish discards it.
  if (refused_) return;
  if (!text::is_valid_utf8(text)) {
    // The member's name only: the text itself may be a key or a student's name.
    refused_ = member_.empty() || !text::is_valid_utf8(member_)
                   ? std::string("a text is not valid UTF-8")
                   : fmt::format("the text of `{}` is not valid UTF-8", member_);
    return;
  }
  text::append_json_string(out_, text);
}

void Writer::newline_indent(int depth) {
  out_ += '\n';
  // Depth 2 gives four blanks.
  out_.append(static_cast<std::size_t>(depth) * 2, ' ');
}

Written Writer::finish() && {
  if (refused_) return fail(JsonWriteError{std::move(*refused_)});
  return std::move(out_);
}

void append_value(Writer& out, const nlohmann::json& value, int depth) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      // nlohmann's object map keeps its keys in ascending byte order.
      auto member = value.begin();
      // Clearing the name means a bad key is reported with the generic message, since its own name
      // is the bad text. The returned outer name is restored after the object, so an enclosing
      // member's name names errors that follow.
      const std::string_view outer = out.enter({});
      write_container(out, '{', '}', value.size(), depth, [&](std::size_t, int inner) {
        out.enter(member.key());
        out.text(member.key());
        out.out() += out.pretty() ? ": " : ":";
        append_value(out, member.value(), inner);
        ++member;
      });
      out.leave(outer);
      return;
    }
    case nlohmann::json::value_t::array:
      write_container(out, '[', ']', value.size(), depth,
                      [&](std::size_t i, int inner) { append_value(out, value[i], inner); });
      return;
    case nlohmann::json::value_t::string: out.text(value.get_ref<const std::string&>()); return;
    case nlohmann::json::value_t::boolean:
      out.out() += value.get<bool>() ? "true" : "false";
      return;
    case nlohmann::json::value_t::number_unsigned:
      out.out() += std::to_string(value.get<std::uint64_t>());
      return;
    case nlohmann::json::value_t::number_integer:
      out.out() += std::to_string(value.get<std::int64_t>());
      return;
    case nlohmann::json::value_t::number_float: {
      const double number = value.get<double>();
      // JSON has no NaN or infinity, so those become null.
      out.out() += std::isfinite(number) ? float_json_text(number) : "null";
      return;
    }
    // Binary and discarded values have no JSON text and are written as null.
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded: out.out() += "null"; return;
  }
}

}  // namespace detail

Written to_pretty_json(const nlohmann::json& value) {
  detail::Writer out(true);
  detail::append_value(out, value, 0);
  return std::move(out).finish();
}

}  // namespace tallisk::json
