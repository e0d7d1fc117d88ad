/*
 * Tests each marking-service call against a StandinService that records the requests it gets and
 * answers with scripted replies. The Endpoints cases run one call each and compare the outcome
 * text, the captured log and the single recorded request. Failures pairs every error answer with
 * one POST and one GET call. Further tests cover fetch_version's status check, the feedback path
 * and charset, feedback_id, and fetch_poll on a FakeClock. The last test checks that control
 * characters in ids reach the log only as escapes.
 */
#include "service/calls.hpp"

#include "platform/async/block_on.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/testing/fake_clock.hpp"
#include "platform/async/testing/run_until.hpp"
#include "platform/log/log.hpp"
#include "platform/text/testing/control_texts.hpp"
#include "service/addresses.hpp"
#include "tests/standin/fault_scenarios.hpp"
#include "tests/standin/standin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace tallisk::service {
namespace {

using namespace std::chrono_literals;
using standin::StandinService;
using ::testing::HasSubstr;
namespace endpoint = standin::endpoint;

// The key every keyed call sends; recorded x-api-key headers are compared against it.
const std::string key = "KEY-1";
// Lower-case hex after "SUB_", so feedback_id turns it into "0A1B2C" and the expected sub_id
// bodies show it unchanged.
const std::string sid = "SUB_0a1b2c";

// The API address is the origin plus "/api", which matches the paths in every expected log line.
Addresses use_service(const StandinService& service) {
  return Addresses(service.origin(), service.origin() + "/api");
}

template <class T>
std::string outcome(const CallResult<T>& result) {
  // A success becomes the record's debug text, and a failure becomes "error " plus the error's
  // debug text, so the expected outcome fits in one string field.
  return result ? json::debug_text(*result) : "error " + result.error().debug_text();
}

// Every call as the tests make it: its outcome as text, or the error.
using Call = asio::awaitable<std::string> (*)(Addresses at);

struct EndpointCase {
  std::string name;
  friend void PrintTo(const EndpointCase& item, std::ostream* out) { *out << item.name; }
  Call call;
  standin::Endpoint to;
  standin::ScriptedAnswer answer;
  // Whether the request must carry x-api-key, and then carry exactly key.
  bool keyed;
  // The exact body bytes the service must receive; empty for GET calls.
  std::string sent_body;
  std::string outcome;
  // Standard output, with "O" standing for the service origin.
  std::string lines;
};

std::string with_origin(std::string text, const std::string& origin) {
  for (auto at = text.find("O/"); at != std::string::npos;
       at = text.find("O/", at + origin.size())) {
    text.replace(at, 1, origin);
  }
  return text;
}

class Endpoints : public ::testing::TestWithParam<EndpointCase> {};

// Each case runs one call to the end and checks its outcome, the whole standard output, an empty
// standard error and the one request it made.
TEST_P(Endpoints, SendRequestDecodeReplyAndLog) {
  const EndpointCase& item = GetParam();
  StandinService service;
  const Addresses addresses = use_service(service);
  service.set_answer(item.to, item.answer);
  log::LogCapture capture;

  EXPECT_EQ(async::block_on(item.call(addresses)), item.outcome);

  EXPECT_EQ(capture.out(), with_origin(item.lines, service.origin()));
  EXPECT_EQ(capture.err(), "");
  const auto seen = service.requests();
  // Exactly one request: none of these calls sends a second one.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, item.to.method);
  EXPECT_EQ(seen[0].path, item.to.path);
  EXPECT_EQ(seen[0].has_header("x-api-key"), item.keyed);
  if (item.keyed) {
    EXPECT_EQ(seen[0].header("x-api-key"), key);
  }
  EXPECT_EQ(seen[0].body, item.sent_body);
  // Only POSTs must carry Content-Type application/json; GETs are not checked for it.
  if (item.to.method == "POST") {
    EXPECT_EQ(seen[0].header("content-type"), "application/json");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Endpoints,
    ::testing::Values(
        EndpointCase{"Credits",
                     [](Addresses at) -> asio::awaitable<std::string> {
                       // The calls take their strings by value, so the shared constant is copied
                       // before it is moved in.
                       std::string k = key;
                       co_return outcome(co_await fetch_credits(at, std::move(k)));
                     },
                     endpoint::credits,
                     {.body = R"({"code":3,"result":75})"},
                     true,
                     "",
                     "CreditResp { code: 3, result: 75 }",
                     "GET JSON from O/api/credits\nfetch_credits 3 > 75\n"},
        EndpointCase{"Exist",
                     [](Addresses at) -> asio::awaitable<std::string> {
                       std::string k = key, s = sid;
                       co_return outcome(co_await fetch_exist(at, std::move(k), std::move(s)));
                     },
                     endpoint::exist,
                     {.body = R"({"code":0,"message":"here"})"},
                     true,
                     R"({"sub_id":"SUB_0a1b2c"})",
                     R"(BaseResp { code: 0, message: Some("here") })",
                     "POST JSON to O/api/exist with payload {\"sub_id\":\"SUB_0a1b2c\"}\n"
                     "RESPONSE : BaseResp { code: 0, message: Some(\"here\") }\n"
                     "exist check SUB_0a1b2c 0 msg=Some(\"here\")\n"},
        EndpointCase{
            "Ident",
            [](Addresses at) -> asio::awaitable<std::string> {
              // fetch_ident logs its own DEBUG payload line before post_json's request line, and
              // its success line after RESPONSE.
              std::string k = key, s = sid;
              co_return outcome(co_await fetch_ident(at, std::move(k), std::move(s)));
            },
            endpoint::identify_name,
            {.body = R"({"code":0,"result":"Ann Lee","is_found":true})"},
            true,
            R"({"sub_id":"SUB_0a1b2c"})",
            R"(IdentResp { code: 0, message: None, result: Some("Ann Lee"), is_found: true })",
            "DEBUG: Attempting to call API with payload: {\"sub_id\":\"SUB_0a1b2c\"}\n"
            "POST JSON to O/api/identify with payload {\"sub_id\":\"SUB_0a1b2c\"}\n"
            "RESPONSE : IdentResp { code: 0, message: None, result: Some(\"Ann Lee\"), is_found: "
            "true }\n"
            "DEBUG: fetch_ident success. Code: 0, Result data: Some(\"Ann Lee\")\n"},
        EndpointCase{"MarkWithoutQueueId",
                     [](Addresses at) -> asio::awaitable<std::string> {
                       // A code of 0 without a message still decodes, with message None; the queue
                       // id is simply absent.
                       std::string k = key, s = sid;
                       co_return outcome(co_await fetch_mark(at, std::move(k), std::move(s)));
                     },
                     endpoint::mark,
                     {.body = R"({"code":0})"},
                     true,
                     R"({"sub_id":"SUB_0a1b2c"})",
                     "BaseResp { code: 0, message: None }",
                     "POST JSON to O/api/mark with payload {\"sub_id\":\"SUB_0a1b2c\"}\n"
                     "RESPONSE : BaseResp { code: 0, message: None }\n"
                     "marking SUB_0a1b2c 0 msg=None\n"},
        EndpointCase{
            "Assessment",
            [](Addresses at) -> asio::awaitable<std::string> {
              // The last expected line has no trailing line break, as in the Classes, News and
              // Version cases.
              std::string k = key, c = "C7";
              co_return outcome(co_await fetch_assessment(at, std::move(k), std::move(c)));
            },
            endpoint::assessment,
            {.body = R"({"code":0,"result":[{"id":"A1","title":"Essay"}]})"},
            true,
            R"({"class_id":"C7"})",
            R"(AssResp { code: 0, result: [AssItem { id: "A1", title: "Essay" }] })",
            "POST JSON to O/api/assessment with payload {\"class_id\":\"C7\"}\n"
            "RESPONSE : AssResp { code: 0, result: [AssItem { id: \"A1\", title: \"Essay\" }] }\n"
            "fetch_asessment 0 items=[AssItem { id: \"A1\", title: \"Essay\" }]"},
        EndpointCase{"Classes",
                     [](Addresses at) -> asio::awaitable<std::string> {
                       std::string k = key;
                       co_return outcome(co_await fetch_classes(at, std::move(k)));
                     },
                     endpoint::classes,
                     {.body = R"({"code":0,"result":[]})"},
                     true,
                     "",
                     "ClassResp { code: 0, result: [] }",
                     "GET JSON from O/api/class\nfetch_class 0 items=[]"},
        EndpointCase{"News",
                     [](Addresses at) -> asio::awaitable<std::string> {
                       std::string k = key;
                       co_return outcome(co_await fetch_news(at, std::move(k)));
                     },
                     endpoint::news,
                     {.body = R"({"code":0,"result":[{"uri":"n/1","title":"New"}]})"},
                     true,
                     "",
                     R"(NewsResp { code: 0, result: [NewsItem { uri: "n/1", title: "New" }] })",
                     "GET JSON from O/api/notes\nfetch_news 0 items=[NewsItem { uri: \"n/1\", "
                     "title: \"New\" }]"},
        EndpointCase{"Version",
                     [](Addresses at) -> asio::awaitable<std::string> {
                       // No key and no GET line: fetch_version logs only its result line, and code
                       // 1 is still a decoded reply.
                       co_return outcome(co_await fetch_version(at));
                     },
                     endpoint::version,
                     {.body = R"({"code":1,"message":"12"})"},
                     false,
                     "",
                     R"(BaseResp { code: 1, message: Some("12") })",
                     "fetch_version 1 items=Some(\"12\")"},
        EndpointCase{"CheckKeyMasksTheKeyInTheLog",
                     [](Addresses at) -> asio::awaitable<std::string> {
                       // The body sent holds the real key, while the logged payload shows "***".
                       std::string k = key, e = "t@school.example";
                       co_return outcome(co_await check_key(at, std::move(k), std::move(e)));
                     },
                     endpoint::validate_key,
                     {.body = R"({"code":0})"},
                     true,
                     R"({"email":"t@school.example","api_key":"KEY-1"})",
                     "BaseResp { code: 0, message: None }",
                     "POST JSON to O/api/validate-key with payload "
                     "{\"email\":\"t@school.example\",\"api_key\":\"***\"}\n"
                     "RESPONSE : BaseResp { code: 0, message: None }\n"
                     "validate 0 msg=None\n"},
        EndpointCase{"Delete",
                     [](Addresses at) -> asio::awaitable<std::string> {
                       // Code 2 is a decoded reply, not an error: a call fails only on transport,
                       // status or decoding.
                       std::string k = key, s = sid;
                       co_return outcome(co_await fetch_del(at, std::move(k), std::move(s)));
                     },
                     endpoint::remove_submission,
                     {.body = R"({"code":2,"message":"gone"})"},
                     true,
                     R"({"sub_id":"SUB_0a1b2c"})",
                     R"(BaseResp { code: 2, message: Some("gone") })",
                     "POST JSON to O/api/delete with payload {\"sub_id\":\"SUB_0a1b2c\"}\n"
                     "RESPONSE : BaseResp { code: 2, message: Some(\"gone\") }\n"
                     "delete SUB_0a1b2c 2 msg=Some(\"gone\")\n"},
        EndpointCase{"SaveName",
                     [](Addresses at) -> asio::awaitable<std::string> {
                       // The quotes in the name are escaped once in the JSON body, and the log
                       // shows that body as written.
                       std::string k = key, s = sid, n = "Ann \"A\" Lee";
                       co_return outcome(
                           co_await fetch_save(at, std::move(k), std::move(s), std::move(n)));
                     },
                     endpoint::save_name,
                     {.body = R"({"code":0})"},
                     true,
                     R"({"sub_id":"SUB_0a1b2c","name":"Ann \"A\" Lee"})",
                     "BaseResp { code: 0, message: None }",
                     "POST JSON to O/api/save with payload "
                     "{\"sub_id\":\"SUB_0a1b2c\",\"name\":\"Ann \\\"A\\\" Lee\"}\n"
                     "RESPONSE : BaseResp { code: 0, message: None }\n"
                     "save name 0 msg=None\n"},
        EndpointCase{
            "FeedbackOfAMissingSubmissionIsItsErrorPage",
            [](Addresses at) -> asio::awaitable<std::string> {
              // A 404 HTML page is the call's successful result, sent without a key and logged
              // only as "fetch_feedback done".
              std::string id = feedback_id(sid);
              co_return outcome(co_await fetch_feedback(at, std::move(id)));
            },
            endpoint::feedback("0A1B2C"),
            {.status = 404, .body = "<p>no such</p>", .headers = {{"Content-Type", "text/html"}}},
            false,
            "",
            "\"<p>no such</p>\"",
            "fetch_feedback done\n"}),
    [](const auto& info) { return info.param.name; });

// ---- failures, for a POST and a GET call alike

struct FailureCase {
  std::string name;
  friend void PrintTo(const FailureCase& item, std::ostream* out) { *out << item.name; }
  std::optional<standin::ScriptedAnswer> answer;  // none: nothing listens
  // The key the call sends; a line break in it makes the request unbuildable.
  std::string api_key;
  http::ErrorKind kind;
  // The status the error must carry; empty when no response arrived.
  std::optional<long> status;
};

// One call shape for both methods, so that Combine can pair each failure with each call.
struct CallUnderTest {
  std::string name;
  friend void PrintTo(const CallUnderTest& item, std::ostream* out) { *out << item.name; }
  standin::Endpoint to;
  std::string first_line;  // "O" for the origin
  asio::awaitable<CallResult<BaseResp>> (*call)(Addresses at, std::string api_key);
};

const CallUnderTest post_call{
    "Post", endpoint::mark, "POST JSON to O/api/mark with payload {\"sub_id\":\"SUB_0a1b2c\"}\n",
    [](Addresses at, std::string api_key) -> asio::awaitable<CallResult<BaseResp>> {
      std::string s = sid;
      co_return co_await fetch_mark(at, std::move(api_key), std::move(s));
    }};
const CallUnderTest get_call{
    "Get", endpoint::classes, "GET JSON from O/api/class\n",
    [](Addresses at, std::string api_key) -> asio::awaitable<CallResult<BaseResp>> {
      // The GET call's ClassResp is narrowed to a BaseResp so both calls fit the same function
      // pointer; only its code is kept.
      CallResult<ClassResp> reply = co_await fetch_classes(at, std::move(api_key));
      if (!reply) co_return fail(reply.error());
      co_return BaseResp{.code = reply->code, .message = std::nullopt};
    }};

class Failures : public ::testing::TestWithParam<std::tuple<FailureCase, CallUnderTest>> {};

// Whatever the failure, the log holds only the call's first request line: no RESPONSE or result
// line follows an error.
TEST_P(Failures, EndTheCallWithTheErrorAndNoFurtherLines) {
  const auto& [item, under_test] = GetParam();
  // The service lives in an optional so that the Refused case can destroy it, leaving its origin
  // with nothing listening.
  std::optional<StandinService> service(std::in_place);
  const std::string origin = service->origin();
  const Addresses addresses = use_service(*service);
  if (item.answer) {
    service->set_answer(under_test.to, *item.answer);
  } else {
    service.reset();
  }
  log::LogCapture capture;

  // The inputs are parameters rather than captures, so the coroutine frame holds them for as long
  // as it runs.
  auto run = [](const CallUnderTest* call, Addresses at,
                std::string api_key) -> asio::awaitable<CallResult<BaseResp>> {
    co_return co_await call->call(std::move(at), std::move(api_key));
  };
  const CallResult<BaseResp> result = async::block_on(run(&under_test, addresses, item.api_key));

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, item.kind) << result.error().debug_text();
  EXPECT_EQ(result.error().status, item.status);
  EXPECT_EQ(capture.out(), with_origin(under_test.first_line, origin));
  // For a builder error the existing service must have received nothing.
  if (service && item.kind == http::ErrorKind::builder) {
    EXPECT_TRUE(service->requests().empty());
  }
}

// A JSON body on a 404 or 500 is still a status error. A 200 with HTML, an empty body or truncated
// JSON is a decode error. A body cut off mid-transfer is a body error, and a refused connection
// has no status.
INSTANTIATE_TEST_SUITE_P(
    Calls, Failures,
    ::testing::Combine(
        ::testing::Values(
            FailureCase{"NotFoundWithJsonBody",
                        standin::ScriptedAnswer{.status = 404, .body = R"({"code":0})"}, key,
                        http::ErrorKind::status, 404},
            FailureCase{"ServerError",
                        standin::ScriptedAnswer{.status = 500, .body = R"({"code":0})"}, key,
                        http::ErrorKind::status, 500},
            FailureCase{"NotJson", standin::ScriptedAnswer{.body = "<html></html>"}, key,
                        http::ErrorKind::decode, 200},
            FailureCase{"EmptyBody", standin::ScriptedAnswer{.body = ""}, key,
                        http::ErrorKind::decode, 200},
            FailureCase{"ProxysHtmlErrorPage",
                        standin::fault_answer(standin::Fault::html_error_page, endpoint::mark), key,
                        http::ErrorKind::status, 502},
            FailureCase{"TruncatedJson",
                        standin::fault_answer(standin::Fault::truncated_json, endpoint::mark), key,
                        http::ErrorKind::decode, 200},
            FailureCase{"CutOffBody",
                        standin::ScriptedAnswer{.body = R"({"code":0})", .drop_mid_body = true},
                        key, http::ErrorKind::body, 200},
            FailureCase{"Refused", std::nullopt, key, http::ErrorKind::connect, std::nullopt},
            FailureCase{"KeyWithLineBreak", standin::ScriptedAnswer{}, "KEY\r\nX-Other: 1",
                        http::ErrorKind::builder, std::nullopt}),
        ::testing::Values(post_call, get_call)),
    [](const auto& info) { return std::get<0>(info.param).name + std::get<1>(info.param).name; });

// fetch_version also fails on a 503; since it logs no request line, nothing is printed at all.
TEST(Version, FailsOnAnErrorStatus) {
  StandinService service;
  const Addresses addresses = use_service(service);
  service.set_answer(endpoint::version, {.status = 503, .body = R"({"code":0,"message":"12"})"});
  log::LogCapture capture;

  const CallResult<BaseResp> result = async::block_on(fetch_version(addresses));

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, http::ErrorKind::status);
  EXPECT_EQ(capture.out(), "");
}

// Unlike an error status, a failed connection is an error for fetch_feedback, and nothing is
// logged.
TEST(Feedback, UnreachableServiceIsAnError) {
  std::string origin;
  {
    StandinService gone;
    origin = gone.origin();
  }
  const Addresses addresses(origin, origin + "/api");
  log::LogCapture capture;

  const CallResult<std::string> result = async::block_on(fetch_feedback(addresses, "X"));

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, http::ErrorKind::connect);
  EXPECT_EQ(capture.out(), "");
}

struct SegmentCase {
  std::string name;
  friend void PrintTo(const SegmentCase& item, std::ostream* out) { *out << item.name; }
  std::string sid;
  std::string target;  // the request target as sent
};

class FeedbackAddress : public ::testing::TestWithParam<SegmentCase> {};

// The target as sent must show the id percent-encoded, while the path as the service decodes it
// equals the raw id, so the id stays one segment.
TEST_P(FeedbackAddress, HoldsTheIdAsOneSegmentOfThePathWhateverItHolds) {
  const SegmentCase& item = GetParam();
  StandinService service;
  const Addresses addresses = use_service(service);
  log::LogCapture capture;

  const CallResult<std::string> result =
      async::block_on(fetch_feedback(addresses, feedback_id(item.sid)));

  ASSERT_TRUE(result) << result.error().debug_text();
  const auto seen = service.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, item.target);
  EXPECT_EQ(seen[0].path, "/feedback-parsed/" + feedback_id(item.sid));
}

// Slashes, query and fragment marks, blanks and a percent sign are encoded. ".." alone becomes
// "%2E%2E", so it cannot read as a parent step. Without the prefix the id is empty and the path
// ends at the slash.
INSTANTIATE_TEST_SUITE_P(
    Ids, FeedbackAddress,
    ::testing::Values(SegmentCase{"Hexadecimal", "SUB_0a1b2c", "/feedback-parsed/0A1B2C"},
                      SegmentCase{"PathQueryAndFragment", "SUB_../../api/x?y=1#z",
                                  "/feedback-parsed/..%2F..%2FAPI%2FX%3FY%3D1%23Z"},
                      SegmentCase{"BlankSlashAndPercent", "SUB_a b/c%2f",
                                  "/feedback-parsed/A%20B%2FC%252F"},
                      SegmentCase{"DotsAlone", "SUB_..", "/feedback-parsed/%2E%2E"},
                      SegmentCase{"NoPrefix", "sub_0a1b2c", "/feedback-parsed/"}),
    [](const auto& info) { return info.param.name; });

struct CharsetCase {
  std::string name;
  friend void PrintTo(const CharsetCase& item, std::ostream* out) { *out << item.name; }
  std::string content_type;
  std::string body;
  std::string text;
};

class FeedbackText : public ::testing::TestWithParam<CharsetCase> {};

// The feedback text is the answer's bytes decoded by the charset its headers and body give.
TEST_P(FeedbackText, IsDecodedByTheAnswersCharset) {
  const CharsetCase& item = GetParam();
  StandinService service;
  const Addresses addresses = use_service(service);
  service.set_answer(endpoint::feedback("ID"),
                     {.body = item.body, .headers = {{"Content-Type", item.content_type}}});

  const CallResult<std::string> result = async::block_on(fetch_feedback(addresses, "ID"));

  ASSERT_TRUE(result) << result.error().debug_text();
  EXPECT_EQ(*result, item.text);
}

// A UTF-8 byte order mark overrides the label and is dropped, and with no charset the body is read
// as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Charsets, FeedbackText,
    ::testing::Values(
        // The label ISO-8859-1 means windows-1252, where 0x80 is the euro sign.
        CharsetCase{"Latin1Label", "text/html; charset=ISO-8859-1", "caf\xE9 \x80",
                    "caf\u00E9 \u20AC"},
        CharsetCase{"ByteOrderMarkWins", "text/html; charset=ISO-8859-1",
                    "\xEF\xBB\xBF"
                    "caf\xC3\xA9",
                    "caf\u00E9"},
        CharsetCase{"NoCharsetIsUtf8", "text/html", "caf\xC3\xA9", "caf\u00E9"}),
    [](const auto& info) { return info.param.name; });

// The prefix is case-sensitive, and an empty rest gives an empty id.
TEST(FeedbackId, IsTheUpperCaseRestAfterThePrefix) {
  EXPECT_EQ(feedback_id("SUB_0a1b2c"), "0A1B2C");
  EXPECT_EQ(feedback_id("SUB_"), "");
  EXPECT_EQ(feedback_id("sub_0a1b2c"), "");
  EXPECT_EQ(feedback_id("0a1b2c"), "");
}

// ---- polling, on virtual time

struct PollCase {
  std::string name;
  friend void PrintTo(const PollCase& item, std::ostream* out) { *out << item.name; }
  std::string qid;
  std::vector<standin::ScriptedAnswer> answers;
  // The number of check requests expected before the loop ends.
  std::size_t polls;
  std::optional<std::string> outcome;  // none: the error of the last answer
};

class Poll : public ::testing::TestWithParam<PollCase> {};

TEST_P(Poll, StopsOnlyOnAFailureCodeOrDone) {
  const PollCase& item = GetParam();
  StandinService service;
  const Addresses addresses = use_service(service);
  service.set_answers(endpoint::check, item.answers);
  async::testing::FakeClock clock;
  log::LogCapture capture;
  // Set by the spawned coroutine when fetch_poll returns. It is declared before scope, so it
  // outlives the coroutine that writes it.
  std::optional<std::string> result;
  auto poll = [](Addresses at, std::string qid,
                 std::optional<std::string>& out) -> asio::awaitable<void> {
    std::string k = key;
    out = outcome(co_await fetch_poll(std::move(at), std::move(k), std::move(qid)));
  };
  async::Scope scope;
  scope.spawn(poll(addresses, item.qid, result));

  // Each round waits until the call has ended or one timer, the 10 s sleep, is pending; at that
  // point exactly `answered` requests must have been made.
  for (std::size_t answered = 1;; ++answered) {
    ASSERT_TRUE(async::testing::run_until([&] { return result || clock.pending_timers() == 1; }));
    if (result) break;
    ASSERT_EQ(service.requests_to(endpoint::check).size(), answered);
    // The next poll waits for the whole 10 s.
    clock.advance(9s);
    // After 9 s the sleep must still be the only pending timer, which shows no request went out
    // early.
    async::testing::run_pending();
    EXPECT_EQ(clock.pending_timers(), 1u);
    // The last second ends the sleep, and the next round's run_until lets the next request go out.
    clock.advance(1s);
  }

  if (item.outcome) {
    EXPECT_EQ(*result, *item.outcome);
  } else {
    // With no expected outcome, the result is the status error of the last answer, here a 502.
    EXPECT_THAT(*result, ::testing::StartsWith("error Error { kind: Status("));
  }
  const auto seen = service.requests_to(endpoint::check);
  ASSERT_EQ(seen.size(), item.polls);
  for (const auto& request : seen) {
    EXPECT_EQ(request.body, "{\"qid\":\"" + item.qid + "\"}");
    EXPECT_EQ(request.header("x-api-key"), key);
  }
  // No timer is left, so fetch_poll returns without sleeping after its last answer.
  EXPECT_EQ(clock.pending_timers(), 0u);
  const std::string out = capture.out();
  std::size_t polling_lines = 0;
  // The search text starts with a line break, so only lines that begin with "Polling" for this qid
  // are counted.
  for (auto at = out.find("\nPolling " + item.qid + " code="); at != std::string::npos;
       at = out.find("\nPolling " + item.qid + " code=", at + 1)) {
    ++polling_lines;
  }
  // Each line comes after its answer's RESPONSE line; on a failed call there is none.
  EXPECT_EQ(polling_lines, item.outcome ? item.polls : item.polls - 1);
}

// OnlyExactlyDoneEnds needs five polls, since only the fifth message is exactly "DONE". Code 5
// ends polling even with message DONE, and an empty qid is sent as "" in the body.
INSTANTIATE_TEST_SUITE_P(
    Answers, Poll,
    ::testing::Values(PollCase{"OnlyExactlyDoneEnds",
                               "Q-1",
                               {{.body = R"({"code":0})"},
                                {.body = R"({"code":0,"message":"done"})"},
                                {.body = R"({"code":0,"message":"Done"})"},
                                {.body = R"({"code":0,"message":"DONE "})"},
                                {.body = R"({"code":0,"message":"DONE"})"}},
                               5,
                               R"(BaseResp { code: 0, message: Some("DONE") })"},
                      PollCase{"FailureCodeEnds",
                               "Q-1",
                               {{.body = R"({"code":0,"message":"PENDING"})"},
                                {.body = R"({"code":5,"message":"DONE"})"}},
                               2,
                               R"(BaseResp { code: 5, message: Some("DONE") })"},
                      PollCase{"EmptyQueueId",
                               "",
                               {{.body = R"({"code":0,"message":"DONE"})"}},
                               1,
                               R"(BaseResp { code: 0, message: Some("DONE") })"},
                      PollCase{"ErrorEnds",
                               "Q-1",
                               {{.body = R"({"code":0,"message":"PENDING"})"},
                                {.status = 502, .body = "bad gateway"}},
                               2,
                               std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Each round writes post_json's request and RESPONSE lines and then its own Polling line, so a
// single DONE answer gives exactly these three lines.
TEST(Poll, PrintsEachAnswer) {
  StandinService service;
  const Addresses addresses = use_service(service);
  service.set_answers(endpoint::check, {{.body = R"({"code":0,"message":"DONE"})"}});
  log::LogCapture capture;

  std::string k = key;
  (void)async::block_on(fetch_poll(addresses, std::move(k), "Q-1"));

  EXPECT_EQ(capture.out(), "POST JSON to " + service.origin() +
                               "/api/check with payload {\"qid\":\"Q-1\"}\n" +
                               "RESPONSE : BaseResp { code: 0, message: Some(\"DONE\") }\n" +
                               "Polling Q-1 code=0 msg=Some(\"DONE\")\n");
}

// What the line ends leave of the output: no byte a terminal acts on, C0, DEL or C1.
bool holds_a_control(std::string_view out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    // A C1 control is encoded in UTF-8 as 0xC2 followed by a byte from 0x80 to 0x9F; a lone 0xC2
    // at the end is not counted.
    const bool c1 = byte == 0xC2 && i + 1 < out.size() &&
                    static_cast<unsigned char>(out[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(out[i + 1]) <= 0x9F;
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1) return true;
  }
  return false;
}

// A sid may come from a project file and a qid is the service's message: the lines that name
// them, the logged payload among them, show their control characters as escapes.
TEST(SubmissionCalls, PrintTheIdsTheyAreGivenAsText) {
  StandinService service;
  const Addresses addresses = use_service(service);
  service.set_answer(endpoint::exist, {.body = R"({"code":0,"message":"here"})"});
  service.set_answer(endpoint::check, {.body = R"({"code":0,"message":"DONE"})"});
  // Each control text is sent as the sid to exist and as the qid to check, and the expected lines
  // use its shown form.
  for (const text::testing::ControlText& c : text::testing::control_texts) {
    SCOPED_TRACE(c.what);
    log::LogCapture capture;

    (void)async::block_on(fetch_exist(addresses, key, std::string(c.text)));
    (void)async::block_on(fetch_poll(addresses, key, std::string(c.text)));

    const std::string out = capture.out();
    EXPECT_THAT(out, HasSubstr("\nexist check " + std::string(c.shown) + " 0 msg="));
    EXPECT_THAT(out, HasSubstr("\nPolling " + std::string(c.shown) + " code=0 msg="));
    // Six lines: exist writes its request, RESPONSE and result lines, and one DONE poll writes
    // three more. Any extra line break means a raw line feed reached the log.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 6) << out;
    EXPECT_FALSE(holds_a_control(out)) << out;
  }
}

}  // namespace
}  // namespace tallisk::service
