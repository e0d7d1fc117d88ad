/*
 * Renders JSON values and scalars as one-line debug texts, with optional masking. The JSON
 * overload picks one of two paths from Hidden. Without secrets, append_value walks the value and
 * masks only the named member of the top object. With secrets, texts_masked first builds a copy in
 * which every string and member name not listed in shown becomes "***", and append_value then
 * prints that copy with every number masked as well. Strings print through the quoting debug_text
 * overload, and floats through float_json_text inside Number(...).
 */
#include "platform/json/debug_text.hpp"

#include "platform/json/float_text.hpp"

#include <algorithm>

namespace tallisk::json {
namespace {

// Each number kind is read as its own type, so an unsigned value above INT64_MAX keeps all its
// digits. Floats use the JSON form, so a float 100 prints as 100.0.
void append_number(std::string& out, const nlohmann::json& number) {
  if (number.is_number_float()) {
    out += float_json_text(number.get<double>());
  } else if (number.is_number_unsigned()) {
    out += std::to_string(number.get<std::uint64_t>());
  } else {
    out += std::to_string(number.get<std::int64_t>());
  }
}

// `masked_member`: of the top object; `numbers_masked`: at any depth.
void append_value(std::string& out, const nlohmann::json& value, std::string_view masked_member,
                  bool numbers_masked) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    // A discarded value prints the same way as null.
    case nlohmann::json::value_t::discarded: out += "Null"; return;
    case nlohmann::json::value_t::boolean:
      out += value.get<bool>() ? "Bool(true)" : "Bool(false)";
      return;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      out += "Number(";
      if (numbers_masked) {
        out += "***";
      } else {
        append_number(out, value);
      }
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
        // Elements never receive the member mask: an empty name is passed at every level below the
        // top.
        append_value(out, element, {}, numbers_masked);
      }
      out += ']';
      return;
    }
    case nlohmann::json::value_t::object: {
      out += "Object {";
      bool first = true;
      // items() visits an nlohmann::json object in its key order, which is ascending here; that
      // gives the sorted keys the header promises.
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ", ";
        first = false;
        out += debug_text(key) + ": ";
        // An empty mask name matches no member, so when no member is named nothing is masked.
        if (!masked_member.empty() && key == masked_member) {
          out += "***";
        } else {
          append_value(out, member, {}, numbers_masked);
        }
      }
      out += '}';
      return;
    }
    // Binary values print as Null, like null itself.
    case nlohmann::json::value_t::binary: out += "Null"; return;
  }
}

// The value with every text in it, at any depth, member names included, as "***", but for the
// texts in `shown`; members whose names are masked fold into one. Recursive: only for values
// read within the depth budget.
nlohmann::json texts_masked(const nlohmann::json& value, std::span<const std::string_view> shown) {
  // Compares exact bytes against the shown list. A text found there is kept, and any other text
  // becomes "***".
  const auto masked = [&](const std::string& text) {
    return std::ranges::find(shown, text) == shown.end() ? std::string("***") : text;
  };
  switch (value.type()) {
    case nlohmann::json::value_t::string: return masked(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: {
      auto out = nlohmann::json::array();
      for (const auto& element : value) out.push_back(texts_masked(element, shown));
      return out;
    }
    case nlohmann::json::value_t::object: {
      auto out = nlohmann::json::object();
      for (const auto& [key, member] : value.items())
        out[masked(key)] = texts_masked(member, shown);
      return out;
    }
    // Numbers, booleans and null are copied unchanged here; append_value masks the numbers
    // afterwards.
    default: return value;
  }
}

}  // namespace

std::string debug_text(bool value) { return value ? "true" : "false"; }
std::string debug_text(std::int64_t value) { return std::to_string(value); }
std::string debug_text(std::int32_t value) { return std::to_string(value); }
std::string debug_text(std::uint64_t value) { return std::to_string(value); }
std::string debug_text(double value) { return float_debug_text(value); }

// With secrets set, the member mask is matched against the masked copy, so it applies only when
// that name is listed in shown, as "api_key" is in the test.
std::string debug_text(const nlohmann::json& value, const Hidden& hidden) {
  std::string out;
  if (hidden.secrets) {
    append_value(out, texts_masked(value, hidden.shown), hidden.member, true);
  } else {
    append_value(out, value, hidden.member, false);
  }
  return out;
}

}  // namespace tallisk::json
