// Escaping of texts for the places the program pastes them into: HTML, script string bodies,
// JSON strings (plain and for the page's script), a segment of an address's path, the debug
// form of log lines and the texts from outside that log lines print plainly.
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

// A JSON string, quotes included, of a text that is valid UTF-8: \" and \\ escaped, \b \t \n
// \f \r, other control characters as \u00xx, everything else as its UTF-8 bytes.
void append_json_string(std::string& out, std::string_view utf8_text);

// A JSON string that is also a script string literal, for the page: as append_json_string, with
// U+2028 and U+2029 as \u2028 and \u2029 too. A text that is not valid UTF-8 is shown with
// U+FFFD for each invalid byte, since the page takes nothing else.
void append_script_json_string(std::string& out, std::string_view text);

// For one segment of an address's path, whatever the text holds: the unreserved characters
// (ASCII letters and digits, - . _ ~) stay, every other byte becomes %XX. The dots of "." and
// ".." are escaped too, since as they are they would move along the path instead.
std::string escape_path_segment(std::string_view text);

// A text's debug form, on one line: between double quotes; \\ \" \t \r \n \0 escaped; other
// control, invisible and combining characters as \u{hex}. Bytes that are not UTF-8 show as
// U+FFFD.
std::string debug_quoted(std::string_view text);

// For a text from outside (the service's, the page's, an address, a file name, a path) in a log
// line: each control character (U+0000 to U+001F, U+007F to U+009F) and each character that
// reorders or breaks the line (the bidirectional marks, embeddings, overrides and isolates, the
// line and paragraph separators) as \u{hex}, as in the debug form, so a terminal or an editor
// shows it instead of acting on it. Bytes that are not UTF-8 show as U+FFFD. All else stays, the
// backslash too, so a printable text prints as it is.
std::string escape_controls(std::string_view text);

// The text with every occurrence of `placeholder` (not empty) replaced by `replacement`.
std::string replace_all(std::string_view text, std::string_view placeholder,
                        std::string_view replacement);

}  // namespace tallisk::text
