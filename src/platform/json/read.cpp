/*
 * Holds the two non-template parts of the JSON reader. describe_value names a parsed value for
 * error messages, and parse_value reads one general value from text with the same TextReader that
 * the record reader uses.
 */
#include "platform/json/read.hpp"

#include "platform/json/debug_text.hpp"
#include "platform/json/float_text.hpp"

namespace tallisk::json {

// Scalars are described together with their value through describe_number and describe_string, as
// in integer `5`. Arrays and objects are named only by kind, and anything else, null included, is
// described as null.
std::string describe_value(const nlohmann::json& value, Found found) {
  switch (value.type()) {
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::number_unsigned:
      return describe_number(value.get<std::uint64_t>(), found);
    case nlohmann::json::value_t::number_integer:
      return describe_number(value.get<std::int64_t>(), found);
    case nlohmann::json::value_t::number_float: return describe_number(value.get<double>(), found);
    case nlohmann::json::value_t::string:
      return describe_string(value.get_ref<const std::string&>(), found);
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "null";
  }
}

Result<nlohmann::json, JsonReadError> parse_value(std::string_view text) {
  TextReader reader(text);
  try {
    nlohmann::json value = reader.read_any();
    // end() is what turns anything after the value, other than whitespace, into a trailing
    // characters error.
    reader.end();
    return value;
  } catch (JsonReadError& error) {
    return fail(std::move(error));
  }
}

}  // namespace tallisk::json
