/*
 * Checks detect_region and fill_base_url against a StandinService that answers the region endpoint
 * with scripted replies. Each test points an Addresses pair and the TALLISK_SERVICE_HOST setting
 * at the service's origin. It then runs detect_region to the end, with block_on or on a FakeClock,
 * and compares the captured log lines and the pair that the shared handle holds afterwards. The
 * parameterised cases show which country answers lead to the US pair. The single tests cover a
 * bare host setting, an unreachable service, a reply past the client's cap and the 10 s time
 * limit.
 */
#include "service/addresses.hpp"

#include "platform/async/block_on.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/testing/fake_clock.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/http/client.hpp"
#include "platform/log/log.hpp"
#include "tests/standin/standin.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace tallisk::service {
namespace {

using namespace std::chrono_literals;
using standin::StandinService;
namespace endpoint = standin::endpoint;

// A pair at the stand-in, and the host setting too, so that the pairs that detect_region builds
// are derived from the stand-in's origin.
Addresses use_service(const std::string& origin) {
  ::setenv("TALLISK_SERVICE_HOST", origin.c_str(), 1);
  // The returned pair is the one detect_region starts from, so the expected before-detect line
  // shows the origin itself.
  return Addresses(origin, origin + "/api");
}

std::string region_line(const std::string& stage, const std::string& url) {
  return "[region] " + stage + " BASE_URL=" + url + " BASE_API=" + url + "/api\n";
}

// "http://127.0.0.1:PORT" becomes "http://us.127.0.0.1:PORT".
std::string us_origin(const std::string& origin) {
  return "http://us." + origin.substr(std::string("http://").size());
}

// One scripted answer for the region endpoint, and the pair it must lead to. name is both the
// test's suffix and what gtest prints for the parameter.
struct RegionCase {
  std::string name;
  friend void PrintTo(const RegionCase& item, std::ostream* out) { *out << item.name; }
  standin::ScriptedAnswer answer;
  // True when the answer must lead to the US pair, false when the default pair must stay.
  bool us;
};

class Region : public ::testing::TestWithParam<RegionCase> {};

// For each answer, the log must show the before and after lines with the matching stage, standard
// error must stay empty, and both addresses must change together. fill_base_url must also see the
// new API address through the same handle.
TEST_P(Region, ChoosesThePairFromTheAnswer) {
  const RegionCase& item = GetParam();
  StandinService service;
  // const is enough here: replace is a const member and copies of the handle share one pair, so
  // the copy passed to detect_region writes what this one reads.
  const Addresses addresses = use_service(service.origin());
  service.set_answer(endpoint::region, item.answer);
  log::LogCapture capture;

  async::block_on(detect_region(addresses));

  const std::string chosen = item.us ? us_origin(service.origin()) : service.origin();
  EXPECT_EQ(capture.out(),
            region_line("before-detect", service.origin()) +
                region_line(item.us ? "after-detect-us" : "after-detect-default", chosen));
  EXPECT_EQ(capture.err(), "");
  EXPECT_EQ(addresses.base_url(), chosen);
  EXPECT_EQ(addresses.base_api(), chosen + "/api");
  // The placeholder is filled from base_api, so the "/api" appears before the script's own path.
  EXPECT_EQ(fill_base_url("fetch('__BASE_URL__/get-otp')", addresses),
            "fetch('" + chosen + "/api/get-otp')");

  // The region check goes out exactly once per run, with no x-api-key header and an empty body: it
  // needs no key.
  const auto seen = service.requests_to(endpoint::region);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].headers.contains("x-api-key"));
  EXPECT_EQ(seen[0].body, "");
}

// Together the cases pin the rule. The country must equal "us" ignoring case, so "usa", "" and a
// missing field keep the default. The code must be 0. The HTTP status is ignored, so a 500 with a
// "us" body still picks US. An HTML page keeps the default.
INSTANTIATE_TEST_SUITE_P(
    Answers, Region,
    ::testing::Values(RegionCase{"LowerCase", {.body = R"({"code":0,"country":"us"})"}, true},
                      RegionCase{"UpperCase", {.body = R"({"code":0,"country":"US"})"}, true},
                      RegionCase{"MixedCase", {.body = R"({"code":0,"country":"uS"})"}, true},
                      RegionCase{"StatusIsNotLookedAt",
                                 {.status = 500, .body = R"({"code":0,"country":"us"})"},
                                 true},
                      RegionCase{"LongerCountry", {.body = R"({"code":0,"country":"usa"})"}, false},
                      RegionCase{"EmptyCountry", {.body = R"({"code":0,"country":""})"}, false},
                      RegionCase{"MissingCountry", {.body = R"({"code":0})"}, false},
                      RegionCase{"OtherCountry", {.body = R"({"code":0,"country":"de"})"}, false},
                      RegionCase{"FailureCode", {.body = R"({"code":1,"country":"us"})"}, false},
                      RegionCase{"HtmlPage",
                                 {.body = "<html><body>Bad gateway</body></html>",
                                  .headers = {{"Content-Type", "text/html"}}},
                                 false}),
    [](const auto& info) { return info.param.name; });

TEST(Region, BareHostGetsHttpsAndUsInFront) {
  StandinService service;
  const Addresses addresses = use_service(service.origin());
  ::setenv("TALLISK_SERVICE_HOST", "marking.example", 1);
  service.set_answer(endpoint::region, {.body = R"({"code":0,"country":"us"})"});
  log::LogCapture capture;

  async::block_on(detect_region(addresses));

  EXPECT_EQ(addresses.base_url(), "https://us.marking.example");
  EXPECT_EQ(addresses.base_api(), "https://us.marking.example/api");
}

// The service is destroyed before the call, so its origin no longer answers; the run logs the
// after-detect-error stage and keeps the old pair.
TEST(Region, UnreachableServiceKeepsThePair) {
  std::string origin;
  {
    StandinService gone;
    origin = gone.origin();
  }
  const Addresses addresses = use_service(origin);
  log::LogCapture capture;

  async::block_on(detect_region(addresses));

  EXPECT_EQ(capture.out(),
            region_line("before-detect", origin) + region_line("after-detect-error", origin));
  EXPECT_EQ(capture.err(), "");
  EXPECT_EQ(addresses.base_url(), origin);
}

// A reply that does not end, or is longer than the client takes, is a failed exchange: the check
// ends at the cap instead of reading on until its time limit.
TEST(Region, ReplyPastTheCapKeepsThePair) {
  // The first answer is the "us" JSON padded with spaces to max_reply_body + 1 bytes. Since
  // us.size() is 25, the padding is max_reply_body - 24 spaces. Read in full, it would still pick
  // US.
  const std::string us = R"({"code":0,"country":"us"})";
  const standin::ScriptedAnswer answers[] = {
      {.body = us + std::string(http::max_reply_body + 1 - us.size(), ' ')},
      {.endless_body = true},
  };
  StandinService service;
  const Addresses addresses = use_service(service.origin());
  // Both answers go to the same service and handle in turn. Each run keeps the pair, so the second
  // run starts from the origin again.
  for (const standin::ScriptedAnswer& answer : answers) {
    SCOPED_TRACE(answer.endless_body ? "endless" : "one byte over");
    service.set_answer(endpoint::region, answer);
    log::LogCapture capture;

    async::block_on(detect_region(addresses));

    EXPECT_EQ(capture.out(), region_line("before-detect", service.origin()) +
                                 region_line("after-detect-error", service.origin()));
    EXPECT_EQ(addresses.base_url(), service.origin());
  }
}

// The answer is held back for 10 min. The FakeClock lets the test step virtual time and check that
// the check gives up at 10 s, not earlier.
TEST(Region, SilentServiceIsGivenUpAfterTenSeconds) {
  StandinService service;
  const Addresses addresses = use_service(service.origin());
  service.set_answer(endpoint::region, {.body = R"({"code":0,"country":"us"})", .delay = 10min});
  async::testing::FakeClock clock;
  log::LogCapture capture;
  bool finished = false;
  // finished is set only after detect_region returns, so it marks the moment the time limit has
  // ended the check.
  auto run = [&finished, addresses]() -> asio::awaitable<void> {
    co_await detect_region(addresses);
    finished = true;
  };
  async::Scope scope;
  scope.spawn(run());
  // Waits until the request has reached the service and one timer, the 10 s limit, is pending;
  // advancing the clock before then could move time before the timer exists.
  ASSERT_TRUE(async::testing::run_until([&] {
    return clock.pending_timers() == 1 && service.requests_to(endpoint::region).size() == 1;
  }));

  // At 9 s the limit has not passed, so running the ready work must leave the check unfinished.
  clock.advance(9s);
  async::testing::run_pending();
  EXPECT_FALSE(finished);
  // The last second reaches 10 s; the check then ends on its timer and logs the error stage with
  // the old pair.
  clock.advance(1s);
  ASSERT_TRUE(async::testing::run_until([&] { return finished; }));

  EXPECT_EQ(capture.out(), region_line("before-detect", service.origin()) +
                               region_line("after-detect-error", service.origin()));
  EXPECT_EQ(addresses.base_url(), service.origin());
}

// One script for fill_base_url, the web address the pair is built from, and the exact text
// expected back.
struct FillCase {
  std::string name;
  friend void PrintTo(const FillCase& item, std::ostream* out) { *out << item.name; }
  std::string base_url;
  std::string script;
  std::string filled;
};

class Fill : public ::testing::TestWithParam<FillCase> {};

// The API address is base_url plus "/api", so every filled placeholder must show that suffix.
TEST_P(Fill, InsertsTheApiAddress) {
  const FillCase& item = GetParam();
  const Addresses addresses(item.base_url, item.base_url + "/api");
  EXPECT_EQ(fill_base_url(item.script, addresses), item.filled);
}

// EveryOccurrence shows that both placeholders are replaced, and NoPlaceholder that a near miss,
// one underscore short, is left alone. EscapedForSingleQuotes shows that the quote, backslash,
// line feed, carriage return and the two Unicode line and paragraph separators in the whole API
// address become escapes.
INSTANTIATE_TEST_SUITE_P(
    Scripts, Fill,
    ::testing::Values(
        FillCase{"EveryOccurrence", "https://h.example",
                 "a('__BASE_URL__/get-otp'); b('__BASE_URL__/verify-otp');",
                 "a('https://h.example/api/get-otp'); b('https://h.example/api/verify-otp');"},
        FillCase{"NoPlaceholder", "https://h.example", "let x = '__BASE_URL_';",
                 "let x = '__BASE_URL_';"},
        FillCase{"EscapedForSingleQuotes", "https://h.example/a'b\\c\nd\re\u2028f\u2029g",
                 "'__BASE_URL__'", "'https://h.example/a\\'b\\\\c\\nd\\re\\u2028f\\u2029g/api'"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tallisk::service
