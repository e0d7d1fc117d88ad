// Reading records and general values from JSON text or from an already-parsed value.
//
// A record is read from an object (keys in any order, unknown keys skipped, a repeated field
// refused, every non-optional field required) or from an array of its field values in
// declaration order. Nothing is thrown: the result holds the record or a JsonReadError.
#pragma once

#include "platform/json/record.hpp"
#include "platform/json/text_reader.hpp"
#include "platform/json/value_fields.hpp"
#include "platform/result.hpp"

#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallisk::json {

// "struct ProjectFile" and "struct ProjectFile with 7 elements".
template <Record R>
const std::string& expected_type_text() {
  static const std::string text = "struct " + std::string(R::type_name);
  return text;
}
template <Record R>
const std::string& element_count_text() {
  static const std::string text = expected_type_text<R>() + " with " +
                                  std::to_string(field_count<R>) +
                                  (field_count<R> == 1 ? " element" : " elements");
  return text;
}

namespace detail {

template <class T>
void read_text_value(TextReader& reader, T& out);

// Runs `body` inside the array or object in front of the reader. The closing bracket is read
// even after a failure, so that an error without position is placed behind it.
template <class F>
void read_container(TextReader& reader, bool array_form, F&& body) {
  reader.open();
  try {
    body();
  } catch (JsonReadError& error) {
    reader.close_depth();
    try {
      array_form ? reader.close_array() : reader.close_object();
    } catch (JsonReadError&) {
    }
    throw reader.positioned(std::move(error));
  }
  reader.close_depth();
  array_form ? reader.close_array() : reader.close_object();
}

template <Record R>
void read_text_record(TextReader& reader, R& out) {
  const bool array_form =
      reader.peek_container(expected_type_text<R>()) == TextReader::Container::array;
  read_container(reader, array_form, [&] {
    bool first = true;
    if (array_form) {
      for (std::size_t i = 0; i < field_count<R>; ++i) {
        if (!reader.next_element(first))
          throw reader.custom_error(invalid_length_message(i, element_count_text<R>()));
        visit_field<R>(i, [&](const auto& field) { read_text_value(reader, out.*field.member); });
      }
      return;
    }
    std::bitset<field_count<R>> seen;
    while (auto key = reader.next_key(first)) {
      const auto index = field_index<R>(*key);
      if (!index) {
        reader.object_colon();
        reader.ignore_value();
        continue;
      }
      if (seen[*index])
        throw reader.custom_error(duplicate_field_message(field_names<R>()[*index]));
      seen[*index] = true;
      reader.object_colon();
      visit_field<R>(*index,
                     [&](const auto& field) { read_text_value(reader, out.*field.member); });
    }
    if (auto missing = first_missing_field<R>(seen))
      throw reader.custom_error(missing_field_message(*missing));
  });
}

template <class T>
void read_text_value(TextReader& reader, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    out = reader.read_string("a string");
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    out = reader.read_optional_string("a string");
  } else if constexpr (std::is_same_v<T, bool>) {
    out = reader.read_bool("a boolean");
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    out = reader.read_integer<std::int64_t>("i64");
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    out = reader.read_integer<std::int32_t>("i32");
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    out = reader.read_any();
  } else if constexpr (requires { out.emplace_back(); }) {
    if (reader.peek_container("a sequence") != TextReader::Container::array)
      reader.fail_invalid_type("a sequence");
    read_container(reader, true, [&] {
      bool first = true;
      while (reader.next_element(first)) read_text_value(reader, out.emplace_back());
    });
  } else {
    static_assert(Record<T>, "no JSON reading rule for this field type");
    read_text_record(reader, out);
  }
}

}  // namespace detail

template <Record R>
Result<R, JsonReadError> from_json(std::string_view text, SkipDepth skip_depth = SkipDepth::any,
                                   Found found = Found::shown) {
  TextReader reader(text, skip_depth, found);
  R record{};
  try {
    detail::read_text_record(reader, record);
    reader.end();
  } catch (JsonReadError& error) {
    return fail(std::move(error));
  }
  return record;
}

template <Record R>
Result<R, JsonReadError> from_json(std::span<const std::uint8_t> bytes) {
  return from_json<R>(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

template <Record R>
Result<R, JsonReadError> from_value(const nlohmann::json& value, Found found = Found::shown) {
  R record{};
  if (auto error = detail::read_value_record(value, record, found)) return fail(std::move(*error));
  return record;
}

// One general JSON value, by the same syntax rules; a repeated key keeps its last value.
Result<nlohmann::json, JsonReadError> parse_value(std::string_view text);

}  // namespace tallisk::json
