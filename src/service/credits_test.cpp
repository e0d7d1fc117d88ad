#include "service/credits.hpp"

#include "platform/async/scope.hpp"
#include "platform/async/testing/fake_clock.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/http/client.hpp"
#include "platform/log/log.hpp"
#include "service/addresses.hpp"
#include "tests/standin/standin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tallisk::service {
namespace {

using namespace std::chrono_literals;
using async::testing::run_until;
using standin::StandinService;
using ::testing::ElementsAre;
using ::testing::StartsWith;
namespace endpoint = standin::endpoint;

// The exact standard-output line of one keyless cycle, newline included, so two cycles compare
// equal to this string written twice.
const std::string skip_line = "NO API-KEY SKIPPED FETCHING CREDITS\n";

std::size_t count_lines(const std::string& text, const std::string& start) {
  std::size_t count = 0;
  // Counts `start` anywhere in the text, not only at line starts; each search resumes one past the
  // last hit, so overlapping hits count too.
  for (auto at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) ++count;
  return count;
}

// The poller on virtual time against the stand-in, with the key and the balance as plain values
// in place of the root view's cells.
class CreditsPoller : public ::testing::Test {
 protected:
  // The coroutine lives in `scope`, which is declared last and so is destroyed before the fields
  // the callbacks reach through `this`.
  void start() {
    scope.spawn(credits_poller(
        addresses, [this] { return key; }, [this](float credits) { balances.push_back(credits); }));
  }

  // Runs until the poller sleeps between cycles.
  void wait_for_sleep() {
    // Exactly one pending timer is taken to mean the poller is in its ten-second sleep.
    ASSERT_TRUE(run_until([&] { return clock.pending_timers() == 1; }));
  }

  // Held in an optional so a test can destroy the service mid-run with `reset`.
  std::optional<StandinService> service{std::in_place};
  // The API address is the origin plus /api, which is the path the cap test's error line expects.
  Addresses addresses{service->origin(), service->origin() + "/api"};
  async::testing::FakeClock clock;
  log::LogCapture capture;
  std::string key = "KEY-1";
  std::vector<float> balances;
  async::Scope scope;
};

TEST_F(CreditsPoller, WithoutKeySkipsEveryTenSecondsAndNeverCalls) {
  key = "";
  start();
  wait_for_sleep();
  EXPECT_EQ(capture.out(), skip_line);

  clock.advance(10s);
  ASSERT_TRUE(run_until([&] { return capture.out() == skip_line + skip_line; }));
  EXPECT_TRUE(service->requests().empty());
  EXPECT_TRUE(balances.empty());
}

TEST_F(CreditsPoller, SetsTheBalanceWhateverTheCodeAndTakesTheKeyAfreshEachCycle) {
  // Code 7 still yields its balance of 0, since the poller ignores the code.
  service->set_answers(endpoint::credits, {{.body = R"({"code":7,"result":0})"},
                                           {.body = R"({"code":0,"result":16777217})"}});
  start();
  wait_for_sleep();
  EXPECT_THAT(balances, ElementsAre(0.0f));

  key = "KEY-2";
  clock.advance(10s);
  ASSERT_TRUE(run_until([&] { return balances.size() == 2; }));
  // The nearest float.
  EXPECT_EQ(balances[1], 16777216.0f);

  const auto seen = service->requests_to(endpoint::credits);
  ASSERT_EQ(seen.size(), 2u);
  // The first request carries the key read before the change, and the second carries KEY-2, set
  // before the clock moved.
  EXPECT_EQ(seen[0].header("x-api-key"), "KEY-1");
  EXPECT_EQ(seen[1].header("x-api-key"), "KEY-2");
  EXPECT_EQ(capture.err(), "");
}

TEST_F(CreditsPoller, FailedCycleKeepsTheBalanceUntilALaterOneSucceeds) {
  service->set_answers(endpoint::credits, {{.body = R"({"code":0,"result":5})"},
                                           {.status = 500, .body = R"({"code":0,"result":9})"},
                                           {.body = R"({"code":0,"result":42})"}});
  start();
  wait_for_sleep();

  clock.advance(10s);
  ASSERT_TRUE(run_until([&] { return !capture.err().empty(); }));
  EXPECT_THAT(capture.err(), StartsWith("Error fetching credits: Error { kind: Status(500)"));
  EXPECT_EQ(count_lines(capture.err(), "Error fetching credits: "), 1u);
  EXPECT_THAT(balances, ElementsAre(5.0f));

  // The poller must be back in its sleep before the next ten seconds are advanced, or that advance
  // would release no timer.
  wait_for_sleep();
  clock.advance(10s);
  ASSERT_TRUE(run_until([&] { return balances.size() == 2; }));
  EXPECT_THAT(balances, ElementsAre(5.0f, 42.0f));
}

TEST_F(CreditsPoller, AReplyPastTheCapFailsItsCycleAndTheNextGoesOn) {
  const std::string nine = R"({"code":0,"result":9})";
  service->set_answers(endpoint::credits,
                       {{.endless_body = true},
                        {.body = nine + std::string(http::max_reply_body + 1 - nine.size(), ' ')},
                        {.body = R"({"code":0,"result":42})"}});
  const std::string line =
      "Error fetching credits: Error { kind: Body, url: \"" + service->origin() +
      "/api/credits\", source: Some(\"reply body longer than 8388608 bytes\") }\n";
  start();
  wait_for_sleep();
  EXPECT_EQ(capture.err(), line);

  clock.advance(10s);
  ASSERT_TRUE(run_until([&] { return capture.err() == line + line; }));
  wait_for_sleep();
  EXPECT_TRUE(balances.empty());

  clock.advance(10s);
  ASSERT_TRUE(run_until([&] { return balances.size() == 1; }));
  EXPECT_THAT(balances, ElementsAre(42.0f));
}

TEST_F(CreditsPoller, WaitsTenSecondsFromTheEndOfACycle) {
  // The second request is answered only when the service stops, and then fails.
  service->set_answers(endpoint::credits, {{.body = R"({"code":0,"result":5})"}, {.delay = 10min}});
  start();
  wait_for_sleep();
  clock.advance(10s);
  ASSERT_TRUE(run_until([&] { return service->requests_to(endpoint::credits).size() == 2; }));

  // No timer runs while the request is out, so this time is not part of the wait.
  clock.advance(5s);
  EXPECT_EQ(clock.pending_timers(), 0u);
  // Dropping the service fails the delayed request; the poller then logs once and starts its
  // sleep.
  service.reset();
  wait_for_sleep();
  EXPECT_EQ(count_lines(capture.err(), "Error fetching credits: "), 1u);

  // Nine seconds into the sleep the timer is still pending. One more second completes the ten and
  // starts a third cycle, which fails because no service is left.
  clock.advance(9s);
  async::testing::run_pending();
  EXPECT_EQ(clock.pending_timers(), 1u);
  clock.advance(1s);
  ASSERT_TRUE(
      run_until([&] { return count_lines(capture.err(), "Error fetching credits: ") == 2; }));
}

}  // namespace
}  // namespace tallisk::service
