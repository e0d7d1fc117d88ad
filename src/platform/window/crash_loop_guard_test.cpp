/*
 * Feeds each case's end times, offset from a zero time point, to a fresh guard, and compares every
 * answer and the final stopped state.
 */
#include "platform/window/crash_loop_guard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallisk::window {
namespace {

using namespace std::chrono_literals;

struct EndsCase {
  std::string what;
  std::vector<std::chrono::milliseconds> ends;  // after the start
  std::vector<bool> reloads;                    // the answer to each end
};

TEST(CrashLoopGuard, StopsReloadingAtTheThirdEndWithinAMinute) {
  // An end exactly a span after an earlier one drops that one, since at - front >= span: 0, 30s,
  // 60s leaves two ends and reloads, while 0, 30s, 59'999ms keeps three and stops.
  const EndsCase cases[] = {
      {"one end", {0ms}, {true}},
      {"two quick ends", {0ms, 10ms}, {true, true}},
      {"three quick ends", {0ms, 10ms, 20ms}, {true, true, false}},
      {"three just within a minute", {0ms, 30s, 59'999ms}, {true, true, false}},
      {"the first a minute before the third", {0ms, 30s, 60s}, {true, true, true}},
      {"ends spread over hours", {0ms, 50s, 110s, 170s, 230s}, {true, true, true, true, true}},
      {"a burst after quiet", {0ms, 2min, 2min + 1s, 2min + 2s}, {true, true, true, false}},
      {"stopped stays stopped", {0ms, 1s, 2s, 10min}, {true, true, false, false}},
  };
  for (const EndsCase& c : cases) {
    SCOPED_TRACE(c.what);
    CrashLoopGuard guard;
    const CrashLoopGuard::Clock::time_point start{};
    std::vector<bool> answers;
    for (const auto end : c.ends) answers.push_back(guard.reload_after_end(start + end));
    EXPECT_EQ(answers, c.reloads);
    // The final state must agree with the last answer.
    EXPECT_EQ(guard.stopped(), !c.reloads.back());
  }
}

}  // namespace
}  // namespace tallisk::window
