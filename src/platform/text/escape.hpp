// Escaping of texts for the places the program pastes them into.
#pragma once

#include <string>
#include <string_view>

namespace tallisk::text {

// For HTML text and attribute values: & < > " ' become entities. A page holds text only, so
// bytes that are not UTF-8 become U+FFFD, as the page's edits show them.
std::string escape_html(std::string_view text);

// The quote marks that enclose a script string literal.
enum class Quote { single_quote, double_quote, backtick };

// For the body of a script string literal enclosed in `quote`: the backslash, that quote mark,
// LF, CR, U+2028 and U+2029 become escape sequences, and in a backtick body so does the "$" of
// "${". Every other byte stays as it is, so the script sees exactly the text given.
std::string escape_script_string(std::string_view text, Quote quote);

// The text with every occurrence of `placeholder` (not empty) replaced by `replacement`.
std::string replace_all(std::string_view text, std::string_view placeholder, std::string_view replacement);

}  // namespace tallisk::text
