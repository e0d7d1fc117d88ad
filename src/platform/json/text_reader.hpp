// The reader under every JSON record and value read from text: one value, a depth budget of 128,
// and the error texts and positions the diagnostics print. Failures are thrown as JsonReadError
// inside this module only; the entry points in read.hpp return them as values.
#pragma once

#include "platform/json/read_error.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tallisk::json {

// A number as read: unsigned when written without fraction and exponent and non-negative,
// signed when negative and in range, otherwise floating point.
using ParsedNumber = std::variant<std::uint64_t, std::int64_t, double>;

// How a type error shows the text or number it found: as it is, or, for input in which any text
// or number may be a secret (a page's message), as "***" (string "***", integer `***`).
enum class Found { shown, masked };

// "integer `5`", "floating point `2.5`": the found-value text of the type errors.
std::string describe_number(const ParsedNumber& number, Found found = Found::shown);
// "string \"x\"", the text in its debug form.
std::string describe_string(std::string_view text, Found found = Found::shown);

// The messages of errors that come from the record rules rather than the syntax.
std::string invalid_type_message(std::string_view found, std::string_view expected);
std::string invalid_value_message(std::string_view found, std::string_view expected);
std::string invalid_length_message(std::size_t length, std::string_view expected);
std::string missing_field_message(std::string_view name);
std::string duplicate_field_message(std::string_view name);

// How deep the value of a key that is not a field may be: any depth for files and service replies,
// within the depth budget for text from a page, so that nothing the page sends is deeper than
// what every later reading and printing of it can take.
enum class SkipDepth { any, budgeted };

class TextReader {
 public:
  enum class Code;

  explicit TextReader(std::string_view input, SkipDepth skip_depth = SkipDepth::any,
                      Found found = Found::shown)
      : input_(input), skip_depth_(skip_depth), found_(found) {}

  // Only whitespace may follow the value.
  void end();

  // Field values. `expected` names the wanted kind in type errors ("a string", "i64").
  std::string read_string(std::string_view expected);
  std::optional<std::string> read_optional_string(std::string_view expected);
  bool read_bool(std::string_view expected);
  template <class Int>
  Int read_integer(std::string_view expected);
  nlohmann::json read_any();
  void ignore_value();

  // Arrays and objects. open() takes one from the depth budget and eats the bracket; close_*()
  // check the closing bracket. next_element / next_key return false at the closing bracket.
  enum class Container { none, array, object };
  Container peek_container(std::string_view expected);
  void open();
  void close_depth() { ++remaining_depth_; }
  void close_array();
  void close_object();
  bool next_element(bool& first);
  std::optional<std::string_view> next_key(bool& first);
  void object_colon();

  // Reads the value in front of the reader to describe it, then fails with the type error.
  [[noreturn]] void fail_invalid_type(std::string_view expected);
  // An error without position, placed where the reader now stands (after the value just read).
  JsonReadError positioned(JsonReadError error) const;
  JsonReadError custom_error(std::string message) const { return {std::move(message), 0, 0}; }

 private:
  std::optional<unsigned char> peek() const;
  unsigned char peek_or_null() const;
  void eat() { ++index_; }
  std::optional<unsigned char> next_char();
  std::optional<unsigned char> skip_whitespace();
  JsonReadError error_at(Code code, std::size_t index) const;
  JsonReadError error(Code code) const { return error_at(code, index_); }
  JsonReadError peek_error(Code code) const;
  void parse_ident(std::string_view rest);
  ParsedNumber parse_number(bool positive);
  void ignore_number();
  void skip_plain_bytes();
  std::string_view parse_str();
  void skip_str();
  void parse_escape(bool decode);
  std::uint16_t hex_escape();
  nlohmann::json read_any_members(bool array_form);

  std::string_view input_;
  SkipDepth skip_depth_;
  Found found_;
  std::size_t index_ = 0;
  int remaining_depth_ = 128;
  std::string scratch_;
};

extern template std::int64_t TextReader::read_integer<std::int64_t>(std::string_view);
extern template std::int32_t TextReader::read_integer<std::int32_t>(std::string_view);

}  // namespace tallisk::json
