#include "platform/http/client.hpp"

#include "platform/async/scope.hpp"
#include "platform/async/testing/run_until.hpp"
#include "tests/standin/standin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace tallisk::http {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using async::testing::run_until;
using standin::StandinService;
namespace endpoint = standin::endpoint;
using ::testing::HasSubstr;

using SendResult = Result<Response, Error>;

// The tests run on the UI thread: the one that iterates the default main context.
const std::thread::id ui_thread = std::this_thread::get_id();

// Writes into `out` only once the await returns, so a cancelled task leaves `out` empty and the
// caller sees nullopt.
asio::awaitable<void> send_into(Client& client, Request request, std::optional<SendResult>& out) {
  SendResult result = co_await client.send(std::move(request));
  // The transfer finishes on the client's thread; the task goes on on its own.
  EXPECT_EQ(std::this_thread::get_id(), ui_thread);
  out.emplace(std::move(result));
}

// Runs the request from a task on the UI executor, as the program does; nothing when the
// safety limit passes first.
std::optional<SendResult> send_and_wait(Client& client, Request request) {
  // Filled only by send_into; stays empty when run_until's limit passes first, which is how
  // callers tell a hang from a failed send.
  std::optional<SendResult> result;
  async::Scope scope;
  scope.spawn(send_into(client, std::move(request), result));
  // run_until's own result is ignored here; the empty optional carries the time-out to the caller.
  run_until([&] { return result.has_value(); });
  return result;
}

// The endpoint's path is appended to the service's origin, e.g. origin + "/api/landing" for the
// redirect target used below.
std::string url_of(const StandinService& service, const standin::Endpoint& to) {
  return service.origin() + to.path;
}

struct ExchangeCase {
  std::string name;
  // The name is also the suffix of each instantiated test's name (see the lambda closing
  // INSTANTIATE_TEST_SUITE_P).
  friend void PrintTo(const ExchangeCase& item, std::ostream* out) { *out << item.name; }
  standin::Endpoint to;
  Headers headers;
  std::string body;
};

class Exchange : public ::testing::TestWithParam<ExchangeCase> {};

// Passes only if every header, an empty-valued one included, and every body byte reach the service
// unchanged, with exactly one request recorded.
TEST_P(Exchange, ReachesTheServiceAsSent) {
  const ExchangeCase& item = GetParam();
  StandinService service;
  Client client;

  std::optional<SendResult> result = send_and_wait(client, {.method = item.to.method,
                                                            .url = url_of(service, item.to),
                                                            .headers = item.headers,
                                                            .body = item.body});

  ASSERT_TRUE(result);
  ASSERT_TRUE(*result) << result->error().debug_text();
  EXPECT_EQ((*result)->status, 200);
  EXPECT_THAT((*result)->header("content-type"), HasSubstr("application/json"));
  std::vector<standin::RecordedRequest> seen = service.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].is_to(item.to));
  // Each sent header is looked up by name in the recorded request, so a dropped, renamed or
  // altered value fails with that header's name in the message.
  for (const auto& [name, value] : item.headers) {
    EXPECT_EQ(seen[0].header(name), value) << name;
  }
  EXPECT_EQ(seen[0].body, item.body);
}

// The Post body uses the s literal so the embedded NUL and \x01 stay in the std::string; built
// from a plain char pointer it would end at the NUL. It also carries non-ASCII bytes, checking the
// body is sent byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Requests, Exchange,
    ::testing::Values(ExchangeCase{"Get",
                                   endpoint::credits,
                                   {{"Authorization", "Bearer k3y"}, {"X-Empty", ""}},
                                   ""},
                      ExchangeCase{"Post",
                                   endpoint::exist,
                                   {{"Content-Type", "application/json"}, {"X-Client", "tallisk"}},
                                   "{\"name\": \"caf\xC3\xA9\", \"raw\": \"\0\x01\"}"s}),
    [](const ::testing::TestParamInfo<ExchangeCase>& info) { return info.param.name; });

// Uses shared_client across two send_and_wait calls, each with its own Scope; an equal client_port
// on both recorded requests means one TCP connection carried both.
TEST(ClientConnections, SequentialRequestsOfTheSharedClientReuseOneConnection) {
  StandinService service;
  for (int round = 0; round < 2; ++round) {
    std::optional<SendResult> result =
        send_and_wait(shared_client(), {.url = url_of(service, endpoint::credits)});
    ASSERT_TRUE(result && *result);
  }
  std::vector<standin::RecordedRequest> seen = service.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].client_port, seen[1].client_port);
}

TEST(ClientFailures, RefusedConnectionIsAConnectErrorWithItsCause) {
  std::string url;
  {
    StandinService closed;
    url = url_of(closed, endpoint::credits);
  }
  Client client;

  std::optional<SendResult> result = send_and_wait(client, {.url = url});

  ASSERT_TRUE(result);
  ASSERT_FALSE(*result);
  const Error& error = result->error();
  EXPECT_EQ(error.kind, ErrorKind::connect);
  EXPECT_EQ(error.url, url);
  EXPECT_EQ(error.source, "Connection refused");
  // debug_text and display_text are compared word for word, so any change to either format must
  // change these expectations too.
  EXPECT_EQ(error.debug_text(),
            "Error { kind: Connect, url: \"" + url + "\", source: Some(\"Connection refused\") }");
  EXPECT_EQ(error.display_text(),
            "error sending request for url (" + url + "): Connection refused");
}

TEST(ClientFailures, LineBreakInAHeaderFailsBeforeAnythingIsSent) {
  StandinService service;
  Client client;
  const std::string url = url_of(service, endpoint::credits);
  // Covers a CRLF pair that would inject a header line, a lone LF and a lone CR; each must fail as
  // a builder error.
  for (std::string value : {"a\r\nX-Injected: 1", "a\nb", "a\rb"}) {
    std::optional<SendResult> result =
        send_and_wait(client, {.url = url, .headers = {{"X-Note", value}}});
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().kind, ErrorKind::builder);
    EXPECT_EQ(result->error().url, url);
  }
  // A good request after them is the first and only one the service sees.
  ASSERT_TRUE(send_and_wait(client, {.url = url}).value_or(fail(Error{})));
  EXPECT_EQ(service.requests().size(), 1u);
}

TEST(ClientFailures, ErrorStatusStaysAResponseUntilTheCallerAsks) {
  StandinService service;
  service.set_answer(endpoint::credits, {.status = 404, .body = "gone"});
  Client client;
  const std::string url = url_of(service, endpoint::credits);

  std::optional<SendResult> result = send_and_wait(client, {.url = url});

  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->status, 404);
  EXPECT_EQ((*result)->body, "gone");
  // The 404 arrived as a Response; only error_for_status turns it into a status Error holding the
  // code.
  SendResult checked = error_for_status(std::move(**result), url);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().kind, ErrorKind::status);
  EXPECT_EQ(checked.error().status, 404);
  EXPECT_EQ(checked.error().debug_text(),
            "Error { kind: Status(404), url: \"" + url + "\", source: None }");
  EXPECT_EQ(checked.error().display_text(),
            "HTTP status client error (404 Not Found) for url (" + url + ")");
  // A 200 passes through unchanged, and a 503 shows the server-error wording beside the 404's
  // client-error wording.
  EXPECT_TRUE(error_for_status(Response{.status = 200}, url));
  EXPECT_EQ(error_for_status(Response{.status = 503}, url).error().display_text(),
            "HTTP status server error (503 Service Unavailable) for url (" + url + ")");
}

TEST(ClientFailures, ConnectionDroppedMidBodyIsABodyError) {
  StandinService service;
  // The service sends the headers, then drops the connection partway through the body.
  service.set_answer(endpoint::credits,
                     {.body = "{\"code\": 0, \"result\": 120}", .drop_mid_body = true});
  Client client;

  std::optional<SendResult> result =
      send_and_wait(client, {.url = url_of(service, endpoint::credits)});

  ASSERT_TRUE(result);
  ASSERT_FALSE(*result);
  EXPECT_EQ(result->error().kind, ErrorKind::body);
  // The status still rides on the error because the headers arrived before the body failed.
  EXPECT_EQ(result->error().status, 200);
  EXPECT_TRUE(result->error().source);
}

TEST(ClientFailures, SelfSignedCertificateIsRefused) {
  StandinService service({.https = true});
  Client client;

  std::optional<SendResult> result =
      send_and_wait(client, {.url = url_of(service, endpoint::credits)});

  ASSERT_TRUE(result);
  ASSERT_FALSE(*result);
  EXPECT_EQ(result->error().kind, ErrorKind::connect);
  EXPECT_THAT(result->error().source.value_or(""), HasSubstr("certificate"));
  EXPECT_TRUE(service.requests().empty());
}

// A redirect from the request's origin to `target` (on the same service or another), for a GET
// and a POST with each status that is followed.
using RedirectParam = std::tuple<const standin::Endpoint*, int, bool>;

// Each parameter is the first endpoint, the redirect status, and whether the Location leaves the
// request's origin.
class ClientRedirect : public ::testing::TestWithParam<RedirectParam> {};

TEST_P(ClientRedirect, TheKeyAndTheBodyGoOnlyToTheOriginOfTheRequest) {
  const auto [from, status, elsewhere] = GetParam();
  StandinService origin;
  // A second loopback address makes a different host and so a different origin from `origin`.
  StandinService other({.host = "127.0.0.2"});
  StandinService& landing = elsewhere ? other : origin;
  const standin::Endpoint target{"GET", "/api/landing"};
  // Only `from` is scripted; the landing path is not, and the test expects its 404.
  origin.set_answer(*from,
                    {.status = status, .headers = {{"Location", landing.origin() + target.path}}});
  const bool post = from->method == "POST";
  const std::string body = post ? R"({"sub_id":"SUB_1"})" : "";
  Headers headers{{"x-api-key", "k3y"}};
  if (post) headers.emplace_back("Content-Type", "application/json");
  Client client;

  std::optional<SendResult> result = send_and_wait(
      client,
      {.method = from->method, .url = url_of(origin, *from), .headers = headers, .body = body});

  ASSERT_TRUE(result);
  ASSERT_TRUE(*result) << result->error().debug_text();
  EXPECT_EQ((*result)->status, 404) << "the landing page's answer";
  std::vector<standin::RecordedRequest> first = origin.requests_to(*from);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].header("x-api-key"), "k3y");
  EXPECT_EQ(first[0].body, body);

  // 301, 302 and 303 turn a POST into a GET without a body; 307 and 308 keep the method and body.
  // E.g. POST with 302 lands as GET with an empty body; POST with 307 on the same origin lands as
  // POST with the body and both headers.
  const bool becomes_get = post && status != 307 && status != 308;
  std::vector<standin::RecordedRequest> landed = landing.requests();
  ASSERT_FALSE(landed.empty());
  // On the same origin, `landing` is `origin`, so its list also holds the first request; back() is
  // the one that followed the redirect.
  const standin::RecordedRequest& last = landed.back();
  EXPECT_EQ(last.path, target.path);
  EXPECT_EQ(last.method, becomes_get ? "GET" : from->method);
  EXPECT_EQ(last.has_header("x-api-key"), !elsewhere);
  EXPECT_EQ(last.has_header("Content-Type"), !elsewhere && post);
  EXPECT_EQ(last.body, elsewhere || becomes_get ? "" : body);
}

// Combine gives 2 endpoints × 5 statuses × 2 destinations = 20 cases.
INSTANTIATE_TEST_SUITE_P(GetAndPost, ClientRedirect,
                         ::testing::Combine(::testing::Values(&endpoint::credits, &endpoint::exist),
                                            ::testing::Values(301, 302, 303, 307, 308),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<RedirectParam>& info) {
                           // Names join method, status and destination.
                           return std::get<0>(info.param)->method +
                                  std::to_string(std::get<1>(info.param)) +
                                  (std::get<2>(info.param) ? "ToAnotherOrigin" : "ToTheSameOrigin");
                         });

TEST(ClientRedirects, FollowsTenInARowAndRefusesTheEleventh) {
  StandinService service;
  const std::string url = url_of(service, endpoint::credits);
  // Every redirect points back to the same URL, so the chain's length is set only by how many 302s
  // are queued.
  const standin::ScriptedAnswer again{.status = 302, .headers = {{"Location", url}}};
  Client client;
  for (std::size_t redirects : {10u, 11u}) {
    SCOPED_TRACE(redirects);
    // N 302s, then one default answer for the request that ends the chain.
    std::vector<standin::ScriptedAnswer> answers(redirects, again);
    answers.emplace_back();
    service.set_answers(endpoint::credits, answers);
    // The service keeps requests across rounds, so only the difference is counted.
    const std::size_t before = service.requests().size();

    std::optional<SendResult> result = send_and_wait(client, {.url = url});

    ASSERT_TRUE(result);
    // Both rounds see 11 requests: with 10 redirects, ten 302s and a final 200; with 11, the 11th
    // request gets a 302 that the client refuses, so no 12th request is sent.
    EXPECT_EQ(service.requests().size() - before, 11u);
    if (redirects == 10) {
      ASSERT_TRUE(*result) << result->error().debug_text();
      EXPECT_EQ((*result)->status, 200);
    } else {
      ASSERT_FALSE(*result);
      EXPECT_EQ(result->error().kind, ErrorKind::send);
      EXPECT_EQ(result->error().source, "more than 10 redirects");
    }
  }
}

// Replies up to the cap arrive whole; a longer one, or one that never ends, is cut off there.
TEST(ClientReplySize, ABodyPastTheCapIsABodyError) {
  struct Case {
    const char* name;
    standin::ScriptedAnswer answer;
    bool arrives;
  };
  // At exactly the cap the body arrives whole; one byte more fails, as does a body that never
  // ends.
  const Case cases[] = {
      {"at the cap", {.body = std::string(max_reply_body, ' ')}, true},
      {"one byte over", {.body = std::string(max_reply_body + 1, ' ')}, false},
      {"endless", {.endless_body = true}, false},
  };
  StandinService service;
  Client client;
  const std::string url = url_of(service, endpoint::credits);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.set_answer(endpoint::credits, c.answer);

    std::optional<SendResult> result = send_and_wait(client, {.url = url});

    ASSERT_TRUE(result);
    if (c.arrives) {
      ASSERT_TRUE(*result) << result->error().debug_text();
      EXPECT_EQ((*result)->body.size(), max_reply_body);
      continue;
    }
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().kind, ErrorKind::body);
    EXPECT_EQ(result->error().status, 200);
    // The message names the cap in bytes: 8 × 1024 × 1024 = 8388608.
    EXPECT_EQ(result->error().source, "reply body longer than 8388608 bytes");
  }
  // The client goes on serving after the cut.
  service.set_answer(endpoint::credits, {});
  ASSERT_TRUE(send_and_wait(client, {.url = url}).value_or(fail(Error{})));
}

// reached is set before the await, after only if send returns, ended by EndMark however the frame
// goes.
struct Trace {
  bool reached = false;
  bool after = false;
  bool ended = false;
};

// Marks its frame's end from a destructor, which runs however the coroutine stops.
struct EndMark {
  bool& ended;
  ~EndMark() { ended = true; }
};

asio::awaitable<void> send_traced(Client& client, Request request, Trace& trace) {
  EndMark mark{trace.ended};
  trace.reached = true;
  SendResult result = co_await client.send(std::move(request));
  trace.after = true;
}

enum class Ending { scope_cancelled, client_destroyed };

class ClientCancellation : public ::testing::TestWithParam<Ending> {};

TEST_P(ClientCancellation, StopsADelayedRequestAtItsAwait) {
  StandinService service;
  // A 10-minute delay keeps the answer from arriving while the test runs, so only the cancellation
  // can end the task.
  service.set_answer(endpoint::credits, {.delay = 10min});
  auto client = std::make_unique<Client>();
  const std::string url = url_of(service, endpoint::credits);
  Trace trace;
  async::Scope scope;

  scope.spawn(send_traced(*client, {.url = url}, trace));
  // The request is out and the service sits on its answer.
  ASSERT_TRUE(run_until([&] { return service.requests().size() == 1; }));
  if (GetParam() == Ending::scope_cancelled) {
    scope.cancel();
  } else {
    // Destroys the Client while its transfer runs; the task must end as if cancelled.
    client.reset();
  }

  ASSERT_TRUE(run_until([&] { return trace.ended; }));
  EXPECT_TRUE(trace.reached);
  // False means the coroutine never resumed past its await.
  EXPECT_FALSE(trace.after);
  // Only the scope_cancelled case keeps the client.
  if (client) {
    // The client goes on serving once the abandoned transfer is gone.
    service.set_answer(endpoint::credits, {});
    std::optional<SendResult> next = send_and_wait(*client, {.url = url});
    ASSERT_TRUE(next && *next);
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, ClientCancellation,
                         ::testing::Values(Ending::scope_cancelled, Ending::client_destroyed),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                           return info.param == Ending::scope_cancelled ? "ScopeCancelled"
                                                                        : "ClientDestroyed";
                         });

// A stop ends the transfer wherever it stands, from whichever thread asks, and the client goes on
// serving.
TEST(ClientStop, EndsTheTransferAsAStoppedSend) {
  struct Case {
    const char* name;
    bool asked_before_the_send;
  };
  // A stop asked before the send must keep the request from reaching the service; the other case
  // stops a transfer the service is holding.
  const Case cases[] = {{"asked before the send", true},
                        {"asked from another thread while the answer is held", false}};
  StandinService service;
  service.set_answer(endpoint::credits, {.delay = 10min});
  Client client;
  const std::string url = url_of(service, endpoint::credits);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t requests_before = service.requests().size();
    std::stop_source stop;
    if (c.asked_before_the_send) stop.request_stop();
    std::optional<SendResult> result;
    async::Scope scope;

    scope.spawn(send_into(client, {.url = url, .stop = stop.get_token()}, result));
    if (!c.asked_before_the_send) {
      ASSERT_TRUE(run_until([&] { return service.requests().size() == requests_before + 1; }));
      // The stop is requested from a fresh thread, neither the UI thread nor the client's, and
      // joined before waiting.
      std::thread([&stop] { stop.request_stop(); }).join();
    }

    ASSERT_TRUE(run_until([&] { return result.has_value(); }));
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().kind, ErrorKind::send);
    EXPECT_EQ(result->error().source, "the request was stopped");
    // Adds one request only where the stop came after the service had recorded it.
    EXPECT_EQ(service.requests().size(), requests_before + (c.asked_before_the_send ? 0 : 1));
  }
  service.set_answer(endpoint::credits, {});
  std::optional<SendResult> next = send_and_wait(client, {.url = url});
  ASSERT_TRUE(next && *next);
}

// Hands out a text a few bytes at a time, as a file read would.
BodyReader pieces_of(std::string text, std::size_t piece) {
  return [text = std::move(text), piece,
          at = std::size_t{0}](std::span<char> buffer) mutable -> Result<std::size_t, std::string> {
    // Each call copies the smallest of the piece size, the buffer's room and what is left, e.g.
    // 1000 bytes into a larger buffer; once `at` reaches the end the count is 0 on every later
    // call.
    std::size_t count = std::min({piece, buffer.size(), text.size() - at});
    std::copy_n(text.data() + at, count, buffer.data());
    at += count;
    return count;
  };
}

// A body_reader gives no length ahead, so the body must go out chunked with no Content-Length, and
// the service must rebuild it whole.
TEST(ClientStreaming, ChunkedBodyArrivesWhole) {
  StandinService service;
  Client client;
  std::string content;
  for (int line = 0; line < 5000; ++line) {
    content += "line " + std::to_string(line) + "\n";
  }

  std::optional<SendResult> result =
      send_and_wait(client, {.method = "POST",
                             .url = url_of(service, endpoint::exist),
                             .headers = {{"Content-Type", "application/octet-stream"}},
                             .body_reader = pieces_of(content, 1000)});

  ASSERT_TRUE(result);
  ASSERT_TRUE(*result) << result->error().debug_text();
  std::vector<standin::RecordedRequest> seen = service.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].chunked);
  EXPECT_FALSE(seen[0].content_length);
  EXPECT_EQ(seen[0].body, content);
}

TEST(ClientStreaming, ReaderFailureIsABodyErrorWithTheReadersWords) {
  StandinService service;
  Client client;

  // The reader fails on its first call; its text must come back unchanged as the error's source.
  std::optional<SendResult> result = send_and_wait(
      client, {.method = "POST",
               .url = url_of(service, endpoint::exist),
               .body_reader = [](std::span<char>) -> Result<std::size_t, std::string> {
                 return fail(std::string("file vanished"));
               }});

  ASSERT_TRUE(result);
  ASSERT_FALSE(*result);
  EXPECT_EQ(result->error().kind, ErrorKind::body);
  EXPECT_EQ(result->error().source, "file vanished");
}

}  // namespace
}  // namespace tallisk::http
