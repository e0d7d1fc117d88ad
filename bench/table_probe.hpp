// How both sides of the table benchmark see a large table, in page script: ours
// (project_size_window, once the confirmation opens the project) and the static page of the
// same markup (baseline_first_paint --table). No GTK, WebKit or program code here.
#pragma once

#include <cstddef>
#include <string>

namespace tallisk::bench {

// The submissions table's rows, as the workspace renders them.
inline constexpr const char* TABLE_ROWS_SELECTOR = "#main table tbody tr";

// A function expression `(start, done) => boolean`: false while fewer than `rows` rows are in
// the page; once they are all in, true, after it has forced their layout and arranged that
// done({laid, painted}) is called once the frame that shows them has been painted, both in page
// milliseconds since `start` (a performance.now() value).
std::string table_shown_function(std::size_t rows);

// A promise expression: from the top of the page to its end one window height per animation
// frame, as a fast scroll does, resolving to {frames, mean, longest} of the frames' spacing in
// milliseconds; the longest gap is how long the window stood still.
extern const char* const PAGING_EXPRESSION;

}  // namespace tallisk::bench
