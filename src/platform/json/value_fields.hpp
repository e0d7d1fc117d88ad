// Reading record fields from an already-parsed JSON value. Parsed objects have lost repeated
// keys already, and errors carry no position.
#pragma once

#include "platform/json/read_error.hpp"
#include "platform/json/record.hpp"
#include "platform/json/text_reader.hpp"

#include <nlohmann/json.hpp>

#include <bitset>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tallisk::json {

// Its text is the expected kind that a type error names when a value for R is neither an array nor
// an object.
template <Record R>
const std::string& expected_type_text();
// Its text is the expectation that a length error names when an array has fewer elements than R
// has fields.
template <Record R>
const std::string& element_count_text();

// "null", "boolean `true`", "integer `5`", "string \"x\"", "sequence", "map".
std::string describe_value(const nlohmann::json& value, Found found = Found::shown);

// Marks the field types that first_missing_field never reports; only std::optional counts, so
// every other field type is required.
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// The first required field, in declaration order, that `seen` lacks.
template <Record R, std::size_t N>
std::optional<std::string_view> first_missing_field(const std::bitset<N>& seen) {
  // Bit i of `seen` must stand for the i-th field in for_each_field's order, the same positions
  // field_index gives. `index` tracks that position, and `missing` keeps the first hit.
  std::optional<std::string_view> missing;
  std::size_t index = 0;
  for_each_field<R>([&](const auto& field) {
    using T = typename std::decay_t<decltype(field)>::Type;
    // With Table's fields and only "name" seen, "rows" is required and unseen, so the result is
    // "rows"; "note" is optional and is never reported.
    if (!missing && !seen[index] && !is_optional<T>::value) missing = field.name;
    ++index;
  });
  return missing;
}

namespace detail {

using ReadFailure = std::optional<JsonReadError>;

// Both positions are 0 because a parsed value no longer knows where in the text it stood.
inline ReadFailure value_error(std::string message) {
  return JsonReadError{std::move(message), 0, 0};
}

template <class T>
ReadFailure read_value_field(const nlohmann::json& value, T& out, Found found);

template <Record R>
ReadFailure read_value_record(const nlohmann::json& value, R& out, Found found) {
  // In the array form, element i fills field i in declaration order, and every field needs an
  // element, optional ones too.
  if (value.is_array()) {
    for (std::size_t i = 0; i < field_count<R>; ++i) {
      // For Row's three fields, ["a", 1] stops at i = 2 and reports length 2.
      if (i >= value.size()) return value_error(invalid_length_message(i, element_count_text<R>()));
      ReadFailure failure;
      visit_field<R>(i, [&](const auto& field) {
        failure = read_value_field(value[i], out.*field.member, found);
      });
      // Stops at the first failing field; fields before it already hold their new values.
      if (failure) return failure;
    }
    // Four elements for Row's three fields report length 4.
    if (value.size() > field_count<R>)
      return value_error(invalid_length_message(value.size(), "fewer elements in array"));
    return std::nullopt;
  }
  if (!value.is_object())
    return value_error(invalid_type_message(describe_value(value, found), expected_type_text<R>()));
  std::bitset<field_count<R>> seen;
  for (const auto& item : value.items()) {
    const auto& member = item.value();
    const auto index = field_index<R>(item.key());
    // Keys that name no field are skipped, at any depth.
    if (!index) continue;
    seen[*index] = true;
    ReadFailure failure;
    visit_field<R>(*index, [&](const auto& field) {
      failure = read_value_field(member, out.*field.member, found);
    });
    // Members are read in the object's key order, so the first failure in that order is the one
    // returned.
    if (failure) return failure;
  }
  // This runs after every present member has been read, so a type error in a present field is
  // reported before a missing field.
  if (auto missing = first_missing_field<R>(seen))
    return value_error(missing_field_message(*missing));
  return std::nullopt;
}

template <class Int>
ReadFailure read_value_integer(const nlohmann::json& value, Int& out, std::string_view expected,
                               Found found) {
  // Non-negative integers are compared as uint64 against Int's maximum. For i32, 3000000000
  // exceeds 2147483647 and gives an invalid-value error rather than a type error.
  if (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
      return value_error(invalid_value_message(describe_value(value, found), expected));
    }
    out = static_cast<Int>(u);
    return std::nullopt;
  }
  // Negative values only need the lower bound; for i32, -2147483649 fails.
  if (value.is_number_integer()) {
    const auto i = value.get<std::int64_t>();
    if (i < std::numeric_limits<Int>::min())
      return value_error(invalid_value_message(describe_value(value, found), expected));
    out = static_cast<Int>(i);
    return std::nullopt;
  }
  // Floating point numbers such as 2.0 are type errors and are never converted.
  return value_error(invalid_type_message(describe_value(value, found), expected));
}

template <class T>
ReadFailure read_value_field(const nlohmann::json& value, T& out, Found found) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string())
      return value_error(invalid_type_message(describe_value(value, found), "a string"));
    out = value.get<std::string>();
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    // Null clears the field; any other value is read as a string into a fresh value that replaces
    // the old one.
    if (value.is_null()) {
      out.reset();
      return std::nullopt;
    }
    return read_value_field(value, out.emplace(), found);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean())
      return value_error(invalid_type_message(describe_value(value, found), "a boolean"));
    out = value.get<bool>();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return read_value_integer(value, out, "i64", found);
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return read_value_integer(value, out, "i32", found);
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    // Any JSON is copied as it is, with no check.
    out = value;
  } else if constexpr (requires { out.emplace_back(); }) {
    // Elements are appended after whatever `out` already holds, and reading stops at the first
    // failing element.
    if (!value.is_array())
      return value_error(invalid_type_message(describe_value(value, found), "a sequence"));
    for (const auto& element : value) {
      if (auto failure = read_value_field(element, out.emplace_back(), found)) return failure;
    }
  } else {
    // Any other field type must be a Record, or the program does not compile.
    static_assert(Record<T>, "no JSON reading rule for this field type");
    return read_value_record(value, out, found);
  }
  return std::nullopt;
}

}  // namespace detail
}  // namespace tallisk::json
