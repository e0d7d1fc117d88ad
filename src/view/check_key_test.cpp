/*
 * Runs check_key_task against a StandinService whose validate_key answer each case scripts, then
 * checks both cells, the task's output or error line and the one request it sent. check provides
 * service addresses built from the service's origin, starts with key_pending true as the root view
 * does, and blocks until the task ends. The last test takes the origin of a service that has
 * already been destroyed.
 */
#include "view/check_key.hpp"

#include "platform/async/block_on.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/testing/provided.hpp"
#include "service/addresses.hpp"
#include "tests/standin/standin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace tallisk {
namespace {

using standin::StandinService;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
namespace endpoint = standin::endpoint;

struct Outcome {
  bool auto_login;
  bool key_pending;
};

// The task as the root view starts it: with the key check pending.
Outcome check(const std::string& origin) {
  ui::testing::Provided fakes;
  fakes.provide(service::Addresses(origin, origin + "/api"));
  ui::Signal<SigAutoLogin> auto_login;
  // Starting from true lets a case tell whether the task set it false; Accepted leaves it true.
  ui::Signal<SigApiKey> key_pending(SigApiKey{true});
  async::block_on(check_key_task("KEY-SAVED", "t@school.example", auto_login, key_pending));
  return {auto_login.peek().value, key_pending.peek().value};
}

struct CheckCase {
  std::string name;
  friend void PrintTo(const CheckCase& item, std::ostream* out) { *out << item.name; }
  standin::ScriptedAnswer answer;
  Outcome outcome;
  std::string out_line;  // a whole line of standard output; empty: none of the task's own
  std::string err_start;
};

class CheckKey : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckKey, WritesTheCellAndTheLineOfItsOutcome) {
  const CheckCase& item = GetParam();
  StandinService service;
  service.set_answer(endpoint::validate_key, item.answer);
  log::LogCapture capture;

  const Outcome outcome = check(service.origin());

  EXPECT_EQ(outcome.auto_login, item.outcome.auto_login);
  EXPECT_EQ(outcome.key_pending, item.outcome.key_pending);
  // Wrapping the line in newlines demands whole lines: for Accepted, the two lines must follow
  // each other exactly.
  if (!item.out_line.empty()) {
    EXPECT_THAT(capture.out(), HasSubstr("\n" + item.out_line + "\n"));
  }
  if (item.err_start.empty()) {
    EXPECT_EQ(capture.err(), "");
  } else {
    EXPECT_THAT(capture.err(), StartsWith(item.err_start));
    // The first newline must be the last character, so the error output is exactly one line.
    EXPECT_EQ(capture.err().find('\n'), capture.err().size() - 1) << "one line";
  }
  // The key goes out in the header and the body, never into the log.
  EXPECT_THAT(capture.out() + capture.err(), Not(HasSubstr("KEY-SAVED")));
  // Exactly one request reaches the endpoint per run, whatever the answer was.
  const auto sent = service.requests_to(endpoint::validate_key);
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(sent[0].header("x-api-key"), "KEY-SAVED");
}

// ErrorStatus returns a body with code 0 and status 500, and it still fails, so the status is
// checked before the body. NotAReply gives an error line, not an invalid-key line.
INSTANTIATE_TEST_SUITE_P(
    Answers, CheckKey,
    ::testing::Values(CheckCase{"Accepted",
                                {.body = R"({"code":0,"message":"Key is valid"})"},
                                {true, true},
                                "API key is valid\nAuto login SET from saved config",
                                ""},
                      CheckCase{"Rejected",
                                {.body = R"({"code":3,"message":"expired"})"},
                                {false, false},
                                "Invalid key: code=3 msg=Some(\"expired\")",
                                ""},
                      CheckCase{"RejectedWithoutMessage",
                                {.body = R"({"code":-1})"},
                                {false, false},
                                "Invalid key: code=-1 msg=None",
                                ""},
                      CheckCase{"ErrorStatus",
                                {.status = 500, .body = R"({"code":0})"},
                                {false, false},
                                "",
                                "check_key error: Error { kind: Status(500)"},
                      CheckCase{"NotAReply",
                                {.body = "<html></html>"},
                                {false, false},
                                "",
                                "check_key error: Error { kind: "}),
    [](const auto& info) { return info.param.name; });

TEST(CheckKey, UnreachableServiceIsAFailure) {
  std::string origin;
  {
    // Destroyed at the end of this block, so by the time the task runs, its origin no longer has
    // the service behind it.
    StandinService gone;
    origin = gone.origin();
  }
  log::LogCapture capture;
  const Outcome outcome = check(origin);
  EXPECT_FALSE(outcome.auto_login);
  EXPECT_FALSE(outcome.key_pending);
  EXPECT_THAT(capture.err(), StartsWith("check_key error: Error { kind: "));
  // A failed call writes only the error line and never the invalid-key line.
  EXPECT_THAT(capture.out(), Not(HasSubstr("Invalid key")));
}

}  // namespace
}  // namespace tallisk
