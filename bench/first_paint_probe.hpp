// What the two first-paint benchmark programs share, so that ours and the GTK+WebKit baseline
// are measured the same way: the page probe, the clock from the process's own start and the
// memory of the process with its WebKit children. No GTK, WebKit or program code here.
#pragma once

#include <string>
#include <vector>

namespace tallisk::bench {

// How often the programs ask the page whether the login page has been painted.
inline constexpr int PROBE_INTERVAL_MS = 5;

// What the baseline's placeholder carries and what our login page carries (the placeholder of
// the route table today, the landing lines of the real login view later).
inline constexpr const char* LOGIN_SELECTOR = "[data-page=\"LoginForm\"], #main .lines";

// A page expression, run as a function body's `return (...)`: false while no element matches the
// selector; once one does, a promise that resolves after the next animation frame has run and the
// task after it, that is once the frame that shows the element has been painted, to the page's
// clock then (milliseconds since the navigation to the page started).
std::string probe_expression(const std::string& selector);

// Seconds since the kernel started this process (/proc/self/stat, clock ticks of 10 ms): exec,
// dynamic linking and static constructors included.
double seconds_since_process_start();

// Seconds since the first call of this function (call it first thing in main).
double seconds_since_main();

struct ProcessUsage {
  std::string name;  // the command name: the program's, WebKitWebProces(s), WebKitNetworkPr(ocess)
  long pss_kb = 0;
  long rss_kb = 0;
  long peak_rss_kb = 0;  // VmHWM: the largest RSS the process has had
};

struct TreeUsage {
  long pss_kb = 0;
  long rss_kb = 0;
  int processes = 0;
  // Processor time (user and system) of the tree so far, ended children included: a figure that
  // other work on the machine moves far less than the wall time.
  double cpu_ms = 0;
  std::vector<ProcessUsage> each;  // this process first
};

// FIRST_PAINT_SETTLE_MS, 0 when unset: how long after the paint the memory is read. The figure
// of record is at the paint; a later one shows which part of the difference is passing.
int settle_ms();

// This process and all its descendants (WebKit's web and network processes), from
// /proc/<pid>/smaps_rollup and /proc/<pid>/stat. With FIRST_PAINT_SMAPS_DIR set, every process's
// smaps is copied there too, to see where the memory goes.
TreeUsage process_tree_usage();

// The lines the driver script reads: "first_paint <from start ms> <from main ms> <PSS KB>
// <RSS KB> <processes> <page ms> <CPU ms>", page ms being the probe's answer, then one
// "first_paint_process <kind> <PSS KB> <RSS KB>" for each process, the UI one as "ui".
std::string report_lines(double from_start_s, double from_main_s, const TreeUsage& usage,
                         double page_ms);

}  // namespace tallisk::bench
