/*
 * Parses JSON text byte by byte, advancing index_ through input_, and either reads typed values
 * (strings, booleans, integers, nlohmann::json trees) or checks and skips them. Containers follow
 * a call order: peek_container, then open() to eat the bracket and spend one level of
 * remaining_depth_, then next_element, or next_key with object_colon, for each item, then
 * close_array or close_object. A string is returned as a view into the input when it holds no
 * escape, and otherwise as a view into scratch_, which the next string read clears. Failures are
 * thrown as JsonReadError values whose line and column come from a byte index; positioned() gives
 * an error built without a position the current one.
 */
#include "platform/json/text_reader.hpp"

#include "platform/json/debug_text.hpp"
#include "platform/json/float_text.hpp"
#include "platform/text/hex_digit.hpp"
#include "platform/text/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>

namespace tallisk::json {

// Each code maps to one fixed message in code_text, and error_at adds the position separately, so
// a code carries no data of its own.
enum class TextReader::Code {
  eof_while_parsing_list,
  eof_while_parsing_object,
  eof_while_parsing_string,
  eof_while_parsing_value,
  expected_colon,
  expected_list_comma_or_end,
  expected_object_comma_or_end,
  expected_some_ident,
  expected_some_value,
  invalid_escape,
  invalid_number,
  number_out_of_range,
  invalid_unicode_code_point,
  control_character_while_parsing_string,
  key_must_be_a_string,
  lone_leading_surrogate_in_hex_escape,
  trailing_comma,
  trailing_characters,
  unexpected_end_of_hex_escape,
  recursion_limit_exceeded,
};

namespace {

using Code = TextReader::Code;

// The final empty return is reached only for a value outside the listed enumerators.
std::string_view code_text(Code code) {
  switch (code) {
    case Code::eof_while_parsing_list: return "EOF while parsing a list";
    case Code::eof_while_parsing_object: return "EOF while parsing an object";
    case Code::eof_while_parsing_string: return "EOF while parsing a string";
    case Code::eof_while_parsing_value: return "EOF while parsing a value";
    case Code::expected_colon: return "expected `:`";
    case Code::expected_list_comma_or_end: return "expected `,` or `]`";
    case Code::expected_object_comma_or_end: return "expected `,` or `}`";
    case Code::expected_some_ident: return "expected ident";
    case Code::expected_some_value: return "expected value";
    case Code::invalid_escape: return "invalid escape";
    case Code::invalid_number: return "invalid number";
    case Code::number_out_of_range: return "number out of range";
    case Code::invalid_unicode_code_point: return "invalid unicode code point";
    case Code::control_character_while_parsing_string:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case Code::key_must_be_a_string: return "key must be a string";
    case Code::lone_leading_surrogate_in_hex_escape: return "lone leading surrogate in hex escape";
    case Code::trailing_comma: return "trailing comma";
    case Code::trailing_characters: return "trailing characters";
    case Code::unexpected_end_of_hex_escape: return "unexpected end of hex escape";
    case Code::recursion_limit_exceeded: return "recursion limit exceeded";
  }
  return "";
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Whether a number text that the float parser found out of range is too large (rather than too
// small): the decimal exponent of its first non-zero digit is positive.
bool overflows(std::string_view text) {
  long long lead = 0;
  bool seen_point = false, seen_nonzero = false;
  long long before_point = 0, zeros_after_point = 0;
  std::size_t i = 0;
  // The mantissa scan stops at the exponent marker. Signs and the point are skipped, and zeros
  // before the first non-zero digit are counted only once the point has been seen.
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    const char c = text[i];
    if (c == '-') continue;
    if (c == '.') {
      seen_point = true;
      continue;
    }
    if (!seen_nonzero && c == '0') {
      if (seen_point) ++zeros_after_point;
      continue;
    }
    seen_nonzero = true;
    if (!seen_point) ++before_point;
  }
  // lead is the power of ten of the first non-zero digit: "123.4" has three digits before the
  // point, so lead is 2; "0.001" has two zeros after the point before the 1, so lead is -3.
  lead = before_point > 0 ? before_point - 1 : -(zeros_after_point + 1);
  long long exponent = 0;
  if (i < text.size()) {
    bool negative = false;
    // The loop starts past the e or E; a '+' is neither a digit nor '-', so it is passed over.
    for (++i; i < text.size(); ++i) {
      if (text[i] == '-') negative = true;
      // The clamp stops the accumulated exponent from overflowing long long on a very long
      // exponent text, while keeping it far beyond any double's range.
      if (is_digit(static_cast<unsigned char>(text[i])))
        exponent = std::min(exponent * 10 + (text[i] - '0'), 1000000LL);
    }
    if (negative) exponent = -exponent;
  }
  // Example: "1e400" gives 0 + 400 > 0, which is too large; "0.001e-400" gives -3 - 400, which is
  // too small.
  return lead + exponent > 0;
}

}  // namespace

// A line of 0 marks an error without a position, so only the message is shown.
std::string JsonReadError::display() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

// Masking hides the digits but keeps whether the number is an integer (either integer alternative)
// or a double, for example "integer `***`".
std::string describe_number(const ParsedNumber& number, Found found) {
  const bool whole = !std::holds_alternative<double>(number);
  if (found == Found::masked) return whole ? "integer `***`" : "floating point `***`";
  if (const auto* u = std::get_if<std::uint64_t>(&number)) return fmt::format("integer `{}`", *u);
  if (const auto* i = std::get_if<std::int64_t>(&number)) return fmt::format("integer `{}`", *i);
  return fmt::format("floating point `{}`", float_json_text(std::get<double>(number)));
}

// A masked string is shown as the text *** passed through debug_text, so its real contents never
// reach the message.
std::string describe_string(std::string_view text, Found found) {
  return "string " + debug_text(found == Found::masked ? std::string_view("***") : text);
}

// These build messages for errors raised above the byte level; for example,
// invalid_type_message("integer `42`", "a string") gives "invalid type: integer `42`, expected a
// string".
std::string invalid_type_message(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}
std::string invalid_value_message(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}
std::string invalid_length_message(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}
std::string missing_field_message(std::string_view name) {
  return fmt::format("missing field `{}`", name);
}
std::string duplicate_field_message(std::string_view name) {
  return fmt::format("duplicate field `{}`", name);
}

// ---- positions and errors

JsonReadError TextReader::error_at(Code code, std::size_t index) const {
  const std::string_view before = input_.substr(0, index);
  const std::size_t last_newline = before.rfind('\n');
  const std::size_t start_of_line = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  const auto line =
      1 + static_cast<std::size_t>(std::count(
              before.begin(), before.begin() + static_cast<std::ptrdiff_t>(start_of_line), '\n'));
  return {std::string(code_text(code)), line, index - start_of_line};
}

JsonReadError TextReader::peek_error(Code code) const {
  // The byte under the cursor is reported as if it had been eaten, so its column is 1-based; at
  // the end of the input the index stays at the input size.
  return error_at(code, std::min(input_.size(), index_ + 1));
}

JsonReadError TextReader::positioned(JsonReadError error) const {
  if (error.line != 0) return error;
  JsonReadError placed = error_at(Code::trailing_characters, index_);
  placed.message = std::move(error.message);
  return placed;
}

// ---- bytes

std::optional<unsigned char> TextReader::peek() const {
  if (index_ < input_.size()) return static_cast<unsigned char>(input_[index_]);
  return std::nullopt;
}

// At the end this yields 0, which is none of the digits, '.', 'e' or other bytes the scanners test
// for, so their loops stop without a separate end check.
unsigned char TextReader::peek_or_null() const { return peek().value_or(0); }

std::optional<unsigned char> TextReader::next_char() {
  auto c = peek();
  if (c) ++index_;
  return c;
}

// Only JSON's four whitespace bytes are skipped. The returned byte is not consumed, and nullopt
// means the input is used up.
std::optional<unsigned char> TextReader::skip_whitespace() {
  while (index_ < input_.size()) {
    const auto c = static_cast<unsigned char>(input_[index_]);
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
    ++index_;
  }
  return std::nullopt;
}

void TextReader::end() {
  // After the top-level value, anything other than whitespace is reported at its own column.
  if (skip_whitespace()) throw peek_error(Code::trailing_characters);
}

// The caller has already eaten the literal's first letter. "nul" at the end gives
// eof_while_parsing_value, while "nulx" gives expected_some_ident.
void TextReader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    const auto c = next_char();
    if (!c) throw error(Code::eof_while_parsing_value);
    if (*c != static_cast<unsigned char>(expected)) throw error(Code::expected_some_ident);
  }
}

// ---- numbers

// The opening '-' of a negative number has been eaten.
ParsedNumber TextReader::parse_number(bool positive) {
  // start includes the '-' the caller already ate, so the text later handed to from_chars carries
  // the sign.
  const std::size_t start = positive ? index_ : index_ - 1;
  const auto first = next_char();
  if (!first) throw error(Code::eof_while_parsing_value);
  std::uint64_t significand = 0;
  bool all_zero = true;
  bool too_long = false;
  if (*first == '0') {
    // A leading zero must stand alone: "01" is refused, while "0", "0.5" and "0e3" go on.
    if (is_digit(peek_or_null())) throw peek_error(Code::invalid_number);
  } else if (is_digit(*first)) {
    significand = *first - '0';
    all_zero = false;
    while (is_digit(peek_or_null())) {
      const unsigned digit = peek_or_null() - '0';
      // This is significand * 10 + digit > max, rearranged so it cannot overflow.
      // 18446744073709551615 still fits, but 18446744073709551616 sets too_long; the later digits
      // are scanned but no longer added.
      if (!too_long && significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
        too_long = true;
      if (!too_long) significand = significand * 10 + digit;
      eat();
    }
  } else {
    throw error(Code::invalid_number);
  }

  // A significand too long for 64 bits is parsed as floating point from the full text.
  bool is_float = too_long;
  if (peek_or_null() == '.') {
    is_float = true;
    eat();
    bool any_digit = false;
    while (is_digit(peek_or_null())) {
      // all_zero stays true only when every digit of the integer and fraction parts is zero, and
      // it decides how a huge exponent is handled below.
      if (peek_or_null() != '0') all_zero = false;
      any_digit = true;
      eat();
    }
    // "1." at the end of the input is an EOF error, while "1.x" is an invalid number.
    if (!any_digit)
      throw peek() ? peek_error(Code::invalid_number) : peek_error(Code::eof_while_parsing_value);
  }
  if (peek_or_null() == 'e' || peek_or_null() == 'E') {
    is_float = true;
    eat();
    bool positive_exponent = true;
    if (peek_or_null() == '+') {
      eat();
    } else if (peek_or_null() == '-') {
      eat();
      positive_exponent = false;
    }
    const auto lead = next_char();
    if (!lead) throw error(Code::eof_while_parsing_value);
    if (!is_digit(*lead)) throw error(Code::invalid_number);
    std::int64_t exponent = *lead - '0';
    while (is_digit(peek_or_null())) {
      eat();
      exponent = exponent * 10 + (input_[index_ - 1] - '0');
      // The check runs after each digit, so the exponent never passes 32 bits by more than one
      // digit and cannot overflow the 64-bit accumulator.
      if (exponent > std::numeric_limits<std::int32_t>::max()) {
        // An exponent beyond 32 bits: infinity is refused, anything else is a zero.
        if (!all_zero && positive_exponent) throw error(Code::number_out_of_range);
        while (is_digit(peek_or_null())) eat();
        // The rest of the exponent digits are eaten so parsing resumes after the number. For
        // example, "1e-99999999999" becomes 0.0 and "-0e99999999999" becomes -0.0.
        return positive ? 0.0 : -0.0;
      }
    }
  }

  if (!is_float) {
    if (positive) return significand;
    // The subtraction wraps in unsigned arithmetic. Magnitudes from 1 to 2^63 come out negative as
    // signed values (2^63 maps to the signed minimum), while "-0" gives 0 and
    // "-9223372036854775809" wraps to a positive value, so both of those become doubles.
    const auto negated = static_cast<std::int64_t>(0 - significand);
    // -0 and anything below the signed minimum are floating point.
    if (negated >= 0) return -static_cast<double>(significand);
    return negated;
  }

  // The whole token, sign included, is converted at once; the grammar was checked above.
  const std::string_view text = input_.substr(start, index_ - start);
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)ptr;
  // from_chars reports out of range for both overflow and underflow. overflows() tells the two
  // apart, and an underflow gives a zero with the number's sign.
  if (ec == std::errc::result_out_of_range) {
    if (overflows(text)) throw error(Code::number_out_of_range);
    return positive ? 0.0 : -0.0;
  }
  return value;
}

// This checks the same number grammar as parse_number without building a value, so no range limit
// applies, and the caller has already eaten any '-'. Input that ends at the first byte reads as 0
// and so gives invalid_number rather than an EOF error.
void TextReader::ignore_number() {
  const unsigned char first = next_char().value_or(0);
  if (first == '0') {
    if (is_digit(peek_or_null())) throw peek_error(Code::invalid_number);
  } else if (first >= '1' && first <= '9') {
    while (is_digit(peek_or_null())) eat();
  } else {
    throw error(Code::invalid_number);
  }
  if (peek_or_null() == '.') {
    eat();
    bool any_digit = false;
    while (is_digit(peek_or_null())) {
      eat();
      any_digit = true;
    }
    // Unlike parse_number, a missing fraction digit here is invalid_number even at the end of the
    // input.
    if (!any_digit) throw peek_error(Code::invalid_number);
  }
  if (peek_or_null() == 'e' || peek_or_null() == 'E') {
    eat();
    if (peek_or_null() == '+' || peek_or_null() == '-') eat();
    if (!is_digit(next_char().value_or(0))) throw error(Code::invalid_number);
    while (is_digit(peek_or_null())) eat();
  }
}

// ---- strings

std::uint16_t TextReader::hex_escape() {
  // With fewer than four bytes left, the cursor is moved to the end so the EOF error points there.
  if (input_.size() - index_ < 4) {
    index_ = input_.size();
    throw error(Code::eof_while_parsing_string);
  }
  int value = 0;
  bool valid = true;
  // All four bytes are read before any error is raised, so a bad digit is reported past the whole
  // escape. A negative hex_digit_value marks a non-hex byte and counts as 0 so the loop still
  // completes.
  for (int i = 0; i < 4; ++i) {
    const int digit = text::hex_digit_value(input_[index_ + static_cast<std::size_t>(i)]);
    valid = valid && digit >= 0;
    value = value * 16 + std::max(digit, 0);
  }
  index_ += 4;
  if (!valid) throw error(Code::invalid_escape);
  return static_cast<std::uint16_t>(value);
}

// After a backslash. Decoded text goes to scratch_ when `decode` is set.
void TextReader::parse_escape(bool decode) {
  // The escape letter comes right after the backslash; EOF here means the string ended inside an
  // escape.
  const auto c = next_char();
  if (!c) throw error(Code::eof_while_parsing_string);
  char decoded;
  switch (*c) {
    case '"': decoded = '"'; break;
    case '\\': decoded = '\\'; break;
    case '/': decoded = '/'; break;
    case 'b': decoded = '\b'; break;
    case 'f': decoded = '\f'; break;
    case 'n': decoded = '\n'; break;
    case 'r': decoded = '\r'; break;
    case 't': decoded = '\t'; break;
    case 'u': {
      const std::uint16_t unit = hex_escape();
      if (!decode) return;
      // A trailing surrogate with no leading one before it is refused with the
      // lone-leading-surrogate code.
      if (unit >= 0xDC00 && unit <= 0xDFFF) throw error(Code::lone_leading_surrogate_in_hex_escape);
      // Units outside both surrogate ranges are written directly as UTF-8.
      if (unit < 0xD800 || unit > 0xDBFF) {
        text::append_utf8(scratch_, unit);
        return;
      }
      for (char expected : {'\\', 'u'}) {
        const auto next = peek();
        if (!next) throw error(Code::eof_while_parsing_string);
        eat();
        if (*next != static_cast<unsigned char>(expected))
          throw error(Code::unexpected_end_of_hex_escape);
      }
      const std::uint16_t low = hex_escape();
      if (low < 0xDC00 || low > 0xDFFF) throw error(Code::lone_leading_surrogate_in_hex_escape);
      text::append_utf8(scratch_,
                        0x10000 + ((static_cast<char32_t>(unit - 0xD800) << 10) | (low - 0xDC00)));
      return;
    }
    default: throw error(Code::invalid_escape);
  }
  // Each decoded escape adds at least one byte to scratch_, and parse_str relies on this.
  if (decode) scratch_ += decoded;
}

// Up to the next quote, backslash or control byte of a string; the string must not end first.
void TextReader::skip_plain_bytes() {
  // Reaching the end of the input here is always an error, so a caller may index input_[index_] as
  // soon as this returns.
  while (index_ < input_.size()) {
    const auto c = static_cast<unsigned char>(input_[index_]);
    if (c == '"' || c == '\\' || c < 0x20) return;
    ++index_;
  }
  throw error(Code::eof_while_parsing_string);
}

// After the opening quote. The text stays valid until the next string is read.
std::string_view TextReader::parse_str() {
  scratch_.clear();
  std::size_t start = index_;
  for (;;) {
    skip_plain_bytes();
    const auto c = static_cast<unsigned char>(input_[index_]);
    if (c == '"') {
      std::string_view text = input_.substr(start, index_ - start);
      // scratch_ is non-empty exactly when an escape was seen. Without escapes, the result is a
      // view of input_ and nothing is copied.
      if (!scratch_.empty()) {
        scratch_.append(text);
        text = scratch_;
      }
      ++index_;
      // UTF-8 is checked once, on the decoded text, because the byte scan stops only at quotes,
      // backslashes and control bytes; a raw byte such as a lone 0xE9 is refused here.
      if (!text::is_valid_utf8(text)) throw error(Code::invalid_unicode_code_point);
      return text;
    }
    if (c == '\\') {
      // The plain run before the backslash is copied first so that scratch_ keeps the decoded text
      // in order.
      scratch_.append(input_.substr(start, index_ - start));
      ++index_;
      parse_escape(true);
      start = index_;
      continue;
    }
    // The control byte is eaten first so the error's column points at it.
    ++index_;
    throw error(Code::control_character_while_parsing_string);
  }
}

// This skips a string without decoding it or checking its UTF-8, though each escape is still
// checked for shape.
void TextReader::skip_str() {
  for (;;) {
    skip_plain_bytes();
    const auto c = static_cast<unsigned char>(input_[index_]);
    if (c == '"') {
      ++index_;
      return;
    }
    if (c == '\\') {
      ++index_;
      parse_escape(false);
      continue;
    }
    throw error(Code::control_character_while_parsing_string);
  }
}

// ---- values

void TextReader::fail_invalid_type(std::string_view expected) {
  // The whole unexpected scalar is read so the message can name it, as in "invalid type: integer
  // `42`, expected …". A malformed scalar throws its own syntax error instead, and arrays and
  // objects are not consumed. This function never returns normally.
  std::string found;
  switch (peek_or_null()) {
    case 'n':
      eat();
      parse_ident("ull");
      found = "null";
      break;
    case 't':
      eat();
      parse_ident("rue");
      found = "boolean `true`";
      break;
    case 'f':
      eat();
      parse_ident("alse");
      found = "boolean `false`";
      break;
    case '-':
      eat();
      found = describe_number(parse_number(false), found_);
      break;
    case '"':
      eat();
      found = describe_string(parse_str(), found_);
      break;
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default:
      if (!is_digit(peek_or_null())) throw peek_error(Code::expected_some_value);
      found = describe_number(parse_number(true), found_);
  }
  // The message has no position of its own, so it is placed at the cursor, just past the offending
  // value.
  throw positioned(custom_error(invalid_type_message(found, expected)));
}

std::string TextReader::read_string(std::string_view expected) {
  const auto c = skip_whitespace();
  if (!c) throw peek_error(Code::eof_while_parsing_value);
  if (*c != '"') fail_invalid_type(expected);
  eat();
  // The string is copied because the view from parse_str may be overwritten by the next string
  // read.
  return std::string(parse_str());
}

std::optional<std::string> TextReader::read_optional_string(std::string_view expected) {
  // An optional equals 'n' only when a byte is present, so at the end of the input this falls
  // through to read_string, which reports the EOF.
  if (skip_whitespace() == 'n') {
    eat();
    parse_ident("ull");
    return std::nullopt;
  }
  return read_string(expected);
}

// Only 't' or 'f' can start a boolean; any other value is described by fail_invalid_type.
bool TextReader::read_bool(std::string_view expected) {
  const auto c = skip_whitespace();
  if (!c) throw peek_error(Code::eof_while_parsing_value);
  if (*c != 't' && *c != 'f') fail_invalid_type(expected);
  eat();
  parse_ident(*c == 't' ? "rue" : "alse");
  return *c == 't';
}

template <class Int>
Int TextReader::read_integer(std::string_view expected) {
  const auto c = skip_whitespace();
  if (!c) throw peek_error(Code::eof_while_parsing_value);
  ParsedNumber number;
  if (*c == '-') {
    eat();
    number = parse_number(false);
  } else if (is_digit(*c)) {
    number = parse_number(true);
  } else {
    fail_invalid_type(expected);
  }
  // Non-negative numbers arrive as uint64 and must not exceed Int's maximum, and negative ones
  // arrive as int64 and must not go below its minimum. A number out of range is an invalid value,
  // such as 3000000000 for int32. A double, such as 1.5, -0 or a value beyond 64 bits, is an
  // invalid type.
  if (const auto* u = std::get_if<std::uint64_t>(&number)) {
    if (*u <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
      return static_cast<Int>(*u);
  } else if (const auto* i = std::get_if<std::int64_t>(&number)) {
    if (*i >= std::numeric_limits<Int>::min()) return static_cast<Int>(*i);
  } else {
    throw positioned(custom_error(invalid_type_message(describe_number(number, found_), expected)));
  }
  throw positioned(custom_error(invalid_value_message(describe_number(number, found_), expected)));
}

// Only these two widths are instantiated in this file.
template std::int64_t TextReader::read_integer<std::int64_t>(std::string_view);
template std::int32_t TextReader::read_integer<std::int32_t>(std::string_view);

void TextReader::ignore_value() {
  // frames is a stack of the brackets that enclose the next value, innermost last, so nested
  // values are skipped without recursion.
  std::string frames;
  for (;;) {
    const auto c = skip_whitespace();
    if (!c) throw peek_error(Code::eof_while_parsing_value);
    bool opened = false;
    switch (*c) {
      case 'n':
        eat();
        parse_ident("ull");
        break;
      case 't':
        eat();
        parse_ident("rue");
        break;
      case 'f':
        eat();
        parse_ident("alse");
        break;
      case '-':
        eat();
        ignore_number();
        break;
      case '"':
        eat();
        skip_str();
        break;
      // With a budget, the levels already in frames count against remaining_depth_ just as open()
      // would spend them. With remaining_depth_ at 3, a third nested bracket finds 3 - 2 <= 1 and
      // fails, as read_any's third open() would drop the budget to 0. Without a budget, no depth
      // check is made here.
      case '[':
      case '{':
        // As open() would, counting the levels already open inside the skipped value.
        if (skip_depth_ == SkipDepth::budgeted &&
            remaining_depth_ - static_cast<int>(frames.size()) <= 1) {
          throw peek_error(Code::recursion_limit_exceeded);
        }
        eat();
        opened = true;
        break;
      default:
        if (!is_digit(*c)) throw peek_error(Code::expected_some_value);
        ignore_number();
    }

    char frame;
    bool accept_comma;
    // Right after an opening bracket, the next byte may close it or start the first item but may
    // not be a comma. After a finished value, the enclosing frame is popped and a comma or its
    // closer is expected.
    if (opened) {
      frame = static_cast<char>(*c);
      accept_comma = false;
    } else {
      if (frames.empty()) return;
      frame = frames.back();
      frames.pop_back();
      accept_comma = true;
    }

    // Each matching closer finishes one more level, so one pass can close several containers, such
    // as the three closers ending {"a":[[1]]}.
    for (;;) {
      const auto next = skip_whitespace();
      // After a comma the walk goes on to read another value, so "[1,]" is reported as
      // expected_some_value.
      if (next == ',' && accept_comma) {
        eat();
        break;
      }
      const bool closes = (next == ']' && frame == '[') || (next == '}' && frame == '{');
      if (!closes) {
        if (!next)
          throw peek_error(frame == '[' ? Code::eof_while_parsing_list
                                        : Code::eof_while_parsing_object);
        if (accept_comma) {
          throw peek_error(frame == '[' ? Code::expected_list_comma_or_end
                                        : Code::expected_object_comma_or_end);
        }
        // This is the case of an opening bracket with no closer yet: leave the loop and read the
        // first item.
        break;
      }
      eat();
      if (frames.empty()) return;
      frame = frames.back();
      frames.pop_back();
      accept_comma = true;
    }

    // Inside an object, each member's key and colon come before its value, and the frame is pushed
    // back so that the value's end returns to this level.
    if (frame == '{') {
      const auto quote = skip_whitespace();
      if (!quote) throw peek_error(Code::eof_while_parsing_object);
      if (*quote != '"') throw peek_error(Code::key_must_be_a_string);
      eat();
      skip_str();
      const auto colon = skip_whitespace();
      if (!colon) throw peek_error(Code::eof_while_parsing_object);
      if (*colon != ':') throw peek_error(Code::expected_colon);
      eat();
    }
    frames += frame;
  }
}

nlohmann::json TextReader::read_any() {
  const auto c = skip_whitespace();
  if (!c) throw peek_error(Code::eof_while_parsing_value);
  switch (*c) {
    case 'n':
      eat();
      parse_ident("ull");
      return nullptr;
    case 't':
      eat();
      parse_ident("rue");
      return true;
    case 'f':
      eat();
      parse_ident("alse");
      return false;
    case '-':
      eat();
      // The number's alternative picks the JSON number kind: uint64, int64 or double.
      return std::visit([](auto n) { return nlohmann::json(n); }, parse_number(false));
    case '"': eat(); return std::string(parse_str());
    case '[':
    case '{': {
      // open() spends one depth level and eats the bracket. close_depth is called whether or not
      // reading the members throws, and the closer is checked only after it.
      open();
      nlohmann::json value;
      try {
        value = read_any_members(*c == '[');
      } catch (JsonReadError&) {
        close_depth();
        throw;
      }
      close_depth();
      // read_any_members stops at the closer without eating it, so close_array or close_object
      // eats it here.
      if (*c == '[') {
        close_array();
      } else {
        close_object();
      }
      return value;
    }
    default:
      if (!is_digit(*c)) throw peek_error(Code::expected_some_value);
      return std::visit([](auto n) { return nlohmann::json(n); }, parse_number(true));
  }
}

// The elements or members of the array or object just opened.
nlohmann::json TextReader::read_any_members(bool array_form) {
  bool first = true;
  if (array_form) {
    auto array = nlohmann::json::array();
    while (next_element(first)) array.push_back(read_any());
    return array;
  }
  auto object = nlohmann::json::object();
  // The key is copied before the colon and value are read, because it may view scratch_, which the
  // next string read overwrites. A repeated key is assigned again, so the last value wins.
  while (auto key = next_key(first)) {
    std::string name(*key);
    object_colon();
    object[std::move(name)] = read_any();
  }
  return object;
}

// ---- containers

TextReader::Container TextReader::peek_container(std::string_view expected) {
  // The bracket is not consumed, so open() must be called next to eat it. When neither bracket is
  // found, fail_invalid_type throws, so control never reaches the end of this function.
  const auto c = skip_whitespace();
  if (!c) throw peek_error(Code::eof_while_parsing_value);
  if (*c == '[') return Container::array;
  if (*c == '{') return Container::object;
  fail_invalid_type(expected);
}

void TextReader::open() {
  // The budget is spent before the check, so a reader that starts with depth N opens at most N - 1
  // nested containers; the error points at the bracket.
  if (--remaining_depth_ == 0) throw peek_error(Code::recursion_limit_exceeded);
  eat();
}

// In read_any this is reached with ']' next, after next_element returned false. When items remain,
// ", ]" is called a trailing comma, and any other leftover, comma or not, is called trailing
// characters.
void TextReader::close_array() {
  const auto c = skip_whitespace();
  if (c == ']') {
    eat();
    return;
  }
  if (c == ',') {
    eat();
    throw skip_whitespace() == ']' ? peek_error(Code::trailing_comma)
                                   : peek_error(Code::trailing_characters);
  }
  throw c ? peek_error(Code::trailing_characters) : peek_error(Code::eof_while_parsing_list);
}

void TextReader::close_object() {
  const auto c = skip_whitespace();
  if (c == '}') {
    eat();
    return;
  }
  // Here any comma before the end counts as a trailing comma, whatever follows it.
  if (c == ',') throw peek_error(Code::trailing_comma);
  throw c ? peek_error(Code::trailing_characters) : peek_error(Code::eof_while_parsing_object);
}

// Returns false at ']' without eating it, and first must start out true. For [1,2], the calls see
// 1, then the comma and 2, then ']'. A comma before the first item is left for the value read to
// refuse, and a ']' right after a comma is a trailing comma.
bool TextReader::next_element(bool& first) {
  auto c = skip_whitespace();
  if (c == ']') return false;
  if (c == ',' && !first) {
    eat();
    c = skip_whitespace();
  } else if (c) {
    if (!first) throw peek_error(Code::expected_list_comma_or_end);
    first = false;
  } else {
    throw peek_error(Code::eof_while_parsing_list);
  }
  if (c == ']') throw peek_error(Code::trailing_comma);
  if (!c) throw peek_error(Code::eof_while_parsing_value);
  return true;
}

// Follows next_element's protocol for object members. The returned key is a view that is valid
// until the next string read, and a key that is not a quoted string is refused.
std::optional<std::string_view> TextReader::next_key(bool& first) {
  auto c = skip_whitespace();
  if (c == '}') return std::nullopt;
  if (c == ',' && !first) {
    eat();
    c = skip_whitespace();
  } else if (c) {
    if (!first) throw peek_error(Code::expected_object_comma_or_end);
    first = false;
  } else {
    throw peek_error(Code::eof_while_parsing_object);
  }
  if (c == '"') {
    eat();
    return parse_str();
  }
  if (c == '}') throw peek_error(Code::trailing_comma);
  if (c) throw peek_error(Code::key_must_be_a_string);
  throw peek_error(Code::eof_while_parsing_value);
}

// This is needed between each key from next_key and its value; EOF here is reported as EOF inside
// the object.
void TextReader::object_colon() {
  const auto c = skip_whitespace();
  if (c == ':') {
    eat();
    return;
  }
  throw c ? peek_error(Code::expected_colon) : peek_error(Code::eof_while_parsing_object);
}

}  // namespace tallisk::json
