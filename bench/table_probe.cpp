/*
 * Builds the two page scripts the table benchmark runs. The row probe is formatted at run time
 * from the rows selector and the expected row count, while the paging promise is fixed text.
 */
#include "bench/table_probe.hpp"

#include <fmt/format.h>

namespace tallisk::bench {

std::string table_shown_function(std::size_t rows) {
  // fmt reads doubled braces as literal ones, so the script keeps its braces while {0} takes the
  // selector and {1} the count. With rows = 1000 the check reads rows.length !== 1000. Reading the
  // last row's bounding box forces layout. The timeout queued inside the animation frame waits
  // until that frame has been handled.
  return fmt::format(R"(((start, done) => {{
  const rows = document.querySelectorAll('{0}');
  if (rows.length !== {1}) return false;
  rows[rows.length - 1].getBoundingClientRect();
  const laid = performance.now() - start;
  requestAnimationFrame(() => setTimeout(() => done({{laid, painted: performance.now() - start}}), 0));
  return true;
}}))",
                     TABLE_ROWS_SELECTOR, rows);
}

// Instant scrolls: the theme scrolls smoothly, which would time its animation.
const char* const PAGING_EXPRESSION = R"(new Promise(done => {
  const scroller = document.scrollingElement;
  scrollTo({top: 0, behavior: 'instant'});
  const stamps = [];
  const step = (now) => {
    stamps.push(now);
    if (scroller.scrollTop + innerHeight >= scroller.scrollHeight - 1) {
      const gaps = stamps.slice(1).map((t, i) => t - stamps[i]);
      done({frames: gaps.length, mean: (stamps[stamps.length - 1] - stamps[0]) / gaps.length,
            longest: Math.max(...gaps)});
      return;
    }
    scrollBy({top: innerHeight, behavior: 'instant'});
    requestAnimationFrame(step);
  };
  requestAnimationFrame(() => requestAnimationFrame(step));
}))";

}  // namespace tallisk::bench
