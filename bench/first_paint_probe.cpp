/*
 * Reads Linux /proc to time and weigh a first-paint benchmark, and builds the page-side probe and
 * the report text. stat_fields splits a stat line after the command name, and to_long and
 * ticks_to_seconds turn its fields into numbers and seconds. process_tree_usage scans /proc once
 * to map each parent pid to its children. It then walks the tree from this process, and
 * add_process adds each process's PSS, RSS, peak RSS and CPU time to one TreeUsage. report_lines
 * prints that usage, with the times, in the order the driver script reads.
 */
#include "bench/first_paint_probe.hpp"

#include <fmt/format.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

namespace tallisk::bench {
namespace {

// The fields after the command name, which may itself hold spaces and parentheses: the list's
// index 0 is field 3 of the line.
std::vector<std::string> stat_fields(const std::filesystem::path& stat_file) {
  std::ifstream in(stat_file);
  std::string line;
  std::getline(in, line);
  // rfind, not find, because the command name may itself hold ')'; an unreadable or empty file has
  // no ')' and gives an empty list.
  const std::size_t close = line.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::istringstream rest(line.substr(close + 1));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

long to_long(const std::string& text) {
  long value = 0;
  // A failed parse leaves value at 0, so missing or non-numeric text counts as zero.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

double ticks_to_seconds(long ticks) {
  // E.g. with 100 ticks per second, 250 ticks give 2.5 s.
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// One process into the sums; nothing for a process that ended meanwhile.
void add_process(int pid, bool first, TreeUsage& usage) {
  std::ifstream rollup(fmt::format("/proc/{}/smaps_rollup", pid));
  // A process that exited after the /proc scan has no rollup and is skipped, uncounted.
  if (!rollup) return;
  ProcessUsage one;
  std::ifstream comm(fmt::format("/proc/{}/comm", pid));
  std::getline(comm, one.name);
  for (std::string key; rollup >> key;) {
    std::string value;
    rollup >> value;
    if (key == "Rss:") one.rss_kb = to_long(value);
    if (key == "Pss:") one.pss_kb = to_long(value);
    // Each rollup line is "Key: value kB"; discarding its rest lets the next >> read the next key.
    std::getline(rollup, key);
  }
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  for (std::string key; status >> key;) {
    if (key == "VmHWM:") status >> one.peak_rss_kb;
    std::getline(status, key);
  }
  const std::vector<std::string> fields = stat_fields(fmt::format("/proc/{}/stat", pid));
  if (fields.size() > 14) {
    // utime and stime, and for the first process also the children it has already reaped.
    long ticks = to_long(fields[11]) + to_long(fields[12]);
    if (first) ticks += to_long(fields[13]) + to_long(fields[14]);
    usage.cpu_ms += ticks_to_seconds(ticks) * 1000;
  }
  if (const char* folder = std::getenv("FIRST_PAINT_SMAPS_DIR");
      folder != nullptr && *folder != '\0') {
    // Read as a stream: /proc files tell a size of zero.
    std::ifstream from(fmt::format("/proc/{}/smaps", pid));
    // The first process is filed as "ui", the others by command name and pid.
    std::ofstream(fmt::format("{}/{}-{}.smaps", folder, first ? "ui" : one.name, pid))
        << from.rdbuf();
  }
  ++usage.processes;
  usage.pss_kb += one.pss_kb;
  usage.rss_kb += one.rss_kb;
  usage.each.push_back(std::move(one));
}

}  // namespace

std::string probe_expression(const std::string& selector) {
  // The selector is ours, never page input; quoting quotes and backslashes is enough.
  std::string quoted = "'";
  for (char c : selector) {
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += "'";
  return "document.querySelector(" + quoted +
         ") ? new Promise((done) => requestAnimationFrame("
         "() => setTimeout(() => done(performance.now()), 0))) : false";
}

double seconds_since_process_start() {
  const std::vector<std::string> fields = stat_fields("/proc/self/stat");
  // Field 22, in clock ticks since boot.
  if (fields.size() < 20) return 0;
  // starttime counts from boot, and CLOCK_BOOTTIME shares that origin, so the difference is this
  // process's age.
  const double started = ticks_to_seconds(to_long(fields[19]));
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 - started;
}

double seconds_since_main() {
  // Set once, on the first call; later calls measure from that moment.
  static const auto first = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
}

int settle_ms() {
  const char* text = std::getenv("FIRST_PAINT_SETTLE_MS");
  // Non-numeric text also gives 0 through to_long.
  return text != nullptr ? static_cast<int>(to_long(text)) : 0;
}

TreeUsage process_tree_usage() {
  std::multimap<int, int> children;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::vector<std::string> fields = stat_fields(entry.path() / "stat");
    if (fields.size() < 2) continue;
    // fields[1] is stat field 4, the parent pid: keyed parent to child.
    children.emplace(static_cast<int>(to_long(fields[1])), static_cast<int>(to_long(name)));
  }
  TreeUsage usage;
  const int self = static_cast<int>(getpid());
  // Depth-first from this process, which is popped first, so each[0] is the UI process that
  // report_lines labels "ui".
  std::vector<int> open{self};
  while (!open.empty()) {
    const int pid = open.back();
    open.pop_back();
    add_process(pid, pid == self, usage);
    auto [from, to] = children.equal_range(pid);
    for (auto it = from; it != to; ++it) open.push_back(it->second);
  }
  return usage;
}

std::string report_lines(double from_start_s, double from_main_s, const TreeUsage& usage,
                         double page_ms) {
  std::string lines = fmt::format("first_paint {:.1f} {:.1f} {} {} {} {:.1f} {:.0f}",
                                  from_start_s * 1000, from_main_s * 1000, usage.pss_kb,
                                  usage.rss_kb, usage.processes, page_ms, usage.cpu_ms);
  for (std::size_t i = 0; i < usage.each.size(); ++i) {
    const ProcessUsage& one = usage.each[i];
    lines += fmt::format("\nfirst_paint_process {} {} {}", i == 0 ? "ui" : one.name, one.pss_kb,
                         one.rss_kb);
  }
  return lines;
}

}  // namespace tallisk::bench
