/*
 * Drives StandinService over real loopback HTTP with httplib clients: each test builds its own
 * service, sends requests, then checks both the replies and what the service recorded. The tests
 * cover recording of headers, bodies and multipart parts; usual and scripted answers, including
 * sequences, answers everywhere, dropped connections, delays and answers held until a name is
 * released; marking polls per queue id; the login forms and their cross-origin preflight; HTTPS;
 * waiting for requests; ports; and stopping with idle connections. Each service stops when its
 * scope ends, so no state carries from one test to the next.
 */
#include "tests/standin/standin.hpp"

#include "model/service_records.hpp"
#include "platform/json/read.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tallisk::standin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The Content-Type the usual answers carry, and also the one scripted answers keep when their own
// headers name none.
constexpr std::string_view json_type = "application/json";

// Keep-alive makes successive calls on one client share one connection, which the recording test
// checks through client_port. No-delay sends small writes at once.
httplib::Client client_for(const StandinService& service) {
  httplib::Client client(service.origin());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  return client;
}

template <class Reply>
Reply read_reply(const std::string& body) {
  // A reply that does not parse fails the current test with the body in the message, yet a default
  // Reply is still returned so the caller's checks can run without touching an empty optional.
  auto reply = json::from_json<Reply>(body);
  EXPECT_TRUE(reply) << body;
  return reply ? *reply : Reply{};
}

// The part "file": `size` bytes streamed without a declared length, as the program's upload does.
httplib::MultipartFormDataProvider streamed_file(std::string filename, std::uint64_t size) {
  // httplib calls this provider again and again with the count of bytes already sent. Because no
  // length is declared, the body goes out chunked. For 20 MiB that is 5120 full 4096-byte writes,
  // then one call at offset == size that ends the part. The trailing "" is the part's content
  // type.
  return {"file",
          [size](std::size_t offset, httplib::DataSink& sink) {
            // Static and only ever read, so every call and every provider shares one buffer of
            // filler.
            static const std::string chunk(4096, 'x');
            if (offset >= size) {
              sink.done();
              return true;
            }
            // The last write is shortened to what remains, so the part is exactly `size` bytes.
            // The write's result becomes the provider's result.
            return sink.write(chunk.data(), std::min<std::uint64_t>(chunk.size(), size - offset));
          },
          std::move(filename), ""};
}

// The two requests spell the key header in different cases and the checks look it up in a third,
// so header lookups on a RecordedRequest ignore case. httplib's server adds REMOTE_ADDR to
// incoming headers; the log leaves it out.
TEST(StandinRecording, KeepsMethodPathHeadersAndBody) {
  StandinService service;
  auto client = client_for(service);
  ASSERT_TRUE(client.Get("/api/credits", {{"X-Api-Key", "key-1"}}));
  const std::string body = R"({"sub_id":"SUB_1"})";
  ASSERT_TRUE(client.Post("/api/exist", {{"x-api-key", "key-2"}}, body, "application/json"));

  const auto all = service.requests();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].method, "GET");
  EXPECT_EQ(all[0].path, "/api/credits");
  EXPECT_EQ(all[0].header("x-api-key"), "key-1");
  EXPECT_TRUE(all[0].body.empty());
  EXPECT_FALSE(all[0].has_header("REMOTE_ADDR")) << "only headers the client sent";

  const auto exist = service.requests_to(endpoint::exist);
  ASSERT_EQ(exist.size(), 1u);
  EXPECT_EQ(exist[0].header("X-API-KEY"), "key-2");
  EXPECT_EQ(exist[0].header("Content-Type"), "application/json");
  EXPECT_EQ(exist[0].body, body);
  EXPECT_FALSE(exist[0].chunked);
  EXPECT_EQ(exist[0].content_length, body.size());
  // Equal client ports show that both requests used one connection.
  EXPECT_EQ(exist[0].client_port, all[0].client_port) << "one kept-alive connection";
}

TEST(StandinRecording, ChunkedUploadKeepsPartOrderSizesAndPayloadTextAndCanBeRefusedAfterReading) {
  StandinService service;
  // The empty first answer leaves the first upload with the usual answer; the 404 then stays for
  // the second upload and every later one.
  service.set_answers(endpoint::upload, {{}, {.status = 404}});
  auto client = client_for(service);
  // 20 × 1024 × 1024 = 20,971,520 bytes, far more than one chunk.
  constexpr std::uint64_t file_size = 20ull * 1024 * 1024;
  const std::string payload =
      R"({"ass_id":"ASS_1","att_id":"ATT_1","class_id":"CLS_1","sid":"SUB_1"})";
  const httplib::MultipartFormDataItems text_parts = {{"payload", payload, "", ""}};
  const httplib::MultipartFormDataProviderItems file_parts = {
      streamed_file("essay.pdf", file_size)};

  // The statuses are expected in the order the scripted sequence hands them out.
  for (const int expected_status : {200, 404}) {
    const auto result = client.Post("/api/upload", {{"x-api-key", "key"}}, text_parts, file_parts);
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, expected_status);
  }

  const auto uploads = service.requests_to(endpoint::upload);
  ASSERT_EQ(uploads.size(), 2u);
  for (const auto& upload : uploads) {
    EXPECT_TRUE(upload.chunked);
    // A chunked body declares no length, so none is recorded.
    EXPECT_FALSE(upload.content_length);
    EXPECT_THAT(upload.header("Content-Type"), StartsWith("multipart/form-data; boundary="));
    ASSERT_EQ(upload.parts.size(), 2u);
    EXPECT_EQ(upload.parts[0].name, "payload");
    EXPECT_EQ(upload.parts[0].text, payload);
    EXPECT_EQ(upload.parts[0].size, payload.size());
    EXPECT_EQ(upload.parts[1].name, "file");
    EXPECT_EQ(upload.parts[1].filename, "essay.pdf");
    // The refused upload still counts every file byte, so the service reads the body to its end
    // before answering.
    EXPECT_EQ(upload.parts[1].size, file_size) << "the whole body was read, the refused one too";
    EXPECT_TRUE(upload.parts[1].text.empty()) << "file contents are not kept";
  }
}

TEST(StandinAnswers, UsualAnswersReadAsTheRecordsTheProgramExpects) {
  // Each case sends `body` to one endpoint's usual answer and passes the reply text to `check`.
  struct Case {
    Endpoint endpoint;
    std::string body;
    std::function<void(const std::string& reply)> check;
  };
  const auto base_ok = [](const std::string& reply) {
    EXPECT_EQ(read_reply<BaseResp>(reply).code, 0);
  };
  const std::string submission = R"({"sub_id":"SUB_7"})";
  const std::vector<Case> cases = {
      {endpoint::region, "",
       [](const std::string& reply) {
         const auto country = read_reply<IdentifyCountryResp>(reply);
         EXPECT_EQ(country.code, 0);
         ASSERT_TRUE(country.country);
         std::string lowered = *country.country;
         std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
         // Compared in lower case, so no spelling of "us" can pass.
         EXPECT_NE(lowered, "us") << "the program must stay on the origin it was given";
       }},
      {endpoint::identify_name, submission,
       [](const std::string& reply) {
         const auto ident = read_reply<IdentResp>(reply);
         EXPECT_EQ(ident.code, 0);
         EXPECT_TRUE(ident.is_found);
         EXPECT_THAT(ident.result, ::testing::Optional(::testing::Not(::testing::IsEmpty())));
       }},
      {endpoint::credits, "",
       [](const std::string& reply) { EXPECT_GT(read_reply<CreditResp>(reply).result, 0); }},
      {endpoint::exist, submission, base_ok},
      {endpoint::mark, submission,
       [](const std::string& reply) {
         EXPECT_THAT(read_reply<BaseResp>(reply).message, ::testing::Optional(HasSubstr("SUB_7")))
             << "the queue id";
       }},
      {endpoint::check, R"({"qid":"Q"})", base_ok},
      {endpoint::assessment, R"({"class_id":"CLS_9E"})",
       [](const std::string& reply) { EXPECT_FALSE(read_reply<AssResp>(reply).result.empty()); }},
      {endpoint::classes, "",
       [](const std::string& reply) { EXPECT_FALSE(read_reply<ClassResp>(reply).result.empty()); }},
      {endpoint::news, "",
       [](const std::string& reply) { EXPECT_FALSE(read_reply<NewsResp>(reply).result.empty()); }},
      {endpoint::version, "",
       [](const std::string& reply) {
         // The version reply must stay below 4 for the program to consider itself current.
         EXPECT_EQ(read_reply<BaseResp>(reply).message, "3")
             << "below 4: the program is up to date";
       }},
      {endpoint::validate_key, R"({"email":"t@school.example","api_key":"k"})", base_ok},
      {endpoint::remove_submission, submission, base_ok},
      {endpoint::save_name, R"({"sub_id":"SUB_7","name":"Ann"})", base_ok},
      {endpoint::verify_otp, "",
       [](const std::string& reply) {
         EXPECT_EQ(read_reply<BaseResp>(reply).message, usual_api_key);
       }},
      {endpoint::feedback("0A1B2C"), "",
       [](const std::string& reply) {
         // The feedback document's points must agree: for example, points 3 and 4 give total_score
         // 7 and a raw_total starting with "7/".
         const auto parsed = json::parse_value(reply);
         ASSERT_TRUE(parsed);
         const nlohmann::json& document = *parsed;
         std::int64_t total = 0;
         for (const auto& question : document.at("questions"))
           total += question.at("points").get<std::int64_t>();
         EXPECT_EQ(document.at("overall").at("total_score"), total);
         EXPECT_THAT(document.at("overall").at("raw_total").get<std::string>(),
                     StartsWith(std::to_string(total) + "/"));
       }},
  };

  StandinService service;
  auto client = client_for(service);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint.method + " " + c.endpoint.path);
    // The endpoint's method chooses the call. POSTs always carry the JSON content type, even when
    // the body is empty.
    const auto result = c.endpoint.method == "GET"
                            ? client.Get(c.endpoint.path)
                            : client.Post(c.endpoint.path, c.body, "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), json_type);
    c.check(result->body);
  }
  // A path no endpoint knows gets 404 when nothing is scripted.
  EXPECT_EQ(client.Get("/api/nowhere")->status, 404);
}

TEST(StandinAnswers, ScriptedStatusBodyAndHeaders) {
  struct Case {
    ScriptedAnswer answer;
    int status;
    // Where no body is expected, the answer scripted no body, so the usual credits reply must
    // still come back and parse.
    std::optional<std::string> body;  // nothing: the usual credits reply
    std::string content_type;
  };
  const std::vector<Case> cases = {
      {{.status = 500, .body = "<html>oops"}, 500, "<html>oops", std::string(json_type)},
      {{.body = ""}, 200, "", std::string(json_type)},
      {{.body = "{\"code\":"}, 200, "{\"code\":", std::string(json_type)},
      {{.status = 404}, 404, std::nullopt, std::string(json_type)},
      {{.body = "caf\xe9", .headers = {{"content-type", "text/plain; charset=ISO-8859-1"}}},
       200,
       "caf\xe9",
       "text/plain; charset=ISO-8859-1"},
  };
  StandinService service;
  auto client = client_for(service);
  for (const auto& c : cases) {
    // Each case's answer replaces the one set by the case before.
    service.set_answer(endpoint::credits, c.answer);
    const auto result = client.Get("/api/credits");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->get_header_value("Content-Type"), c.content_type);
    if (c.body) {
      EXPECT_EQ(result->body, *c.body);
    } else {
      EXPECT_EQ(read_reply<CreditResp>(result->body).code, 0);
    }
  }
}

TEST(StandinAnswers, SequenceEndsOnItsLastAnswerAndAnEmptyOneRestoresTheUsual) {
  StandinService service;
  auto client = client_for(service);
  // Two answers for three requests: the third reuses the last, 502. Setting an empty list then
  // brings the usual 200 back.
  service.set_answers(endpoint::exist, {{.status = 500}, {.status = 502}});
  std::vector<int> statuses;
  for (int i = 0; i < 3; ++i)
    statuses.push_back(client.Post("/api/exist", "{}", "application/json")->status);
  service.set_answers(endpoint::exist, {});
  statuses.push_back(client.Post("/api/exist", "{}", "application/json")->status);
  EXPECT_THAT(statuses, ElementsAre(500, 502, 502, 200));
}

TEST(StandinAnswers, AnswerEverywhereCoversEveryPathWithoutAnswersOfItsOwn) {
  StandinService service;
  service.set_answer_everywhere({.status = 500});
  // Even an empty ScriptedAnswer counts as the endpoint's own answer, so credits keeps its usual
  // 200 while everything else gets 500.
  service.set_answer(endpoint::credits, {});
  auto client = client_for(service);
  EXPECT_EQ(client.Get("/api/credits")->status, 200);
  EXPECT_EQ(client.Get("/feedback-parsed/0A1B2C")->status, 500);
  EXPECT_EQ(client.Post("/api/mark", "{}", "application/json")->status, 500);
  // The everywhere answer also covers a path that has no endpoint at all.
  EXPECT_EQ(client.Get("/api/nowhere")->status, 500);
}

TEST(StandinAnswers, ConnectionDroppedMidBodyIsAnErrorForTheClient) {
  StandinService service;
  // Only the first request is dropped; the empty second answer then stays, so later requests get
  // the usual reply.
  service.set_answers(endpoint::feedback("0A1B2C"), {{.drop_mid_body = true}, {}});
  auto client = client_for(service);
  const auto dropped = client.Get("/feedback-parsed/0A1B2C");
  EXPECT_FALSE(dropped);
  EXPECT_EQ(dropped.error(), httplib::Error::Read);
  // The same client reconnects after the dropped connection, and the service still answers it.
  EXPECT_TRUE(client.Get("/feedback-parsed/0A1B2C")) << "the service goes on serving";
}

TEST(StandinAnswers, DelayedAnswerArrivesLateOrNotBeforeTheClientGivesUp) {
  StandinService service;
  service.set_answer(endpoint::classes, {.delay = std::chrono::milliseconds(50)});
  service.set_answer(endpoint::news, {.delay = std::chrono::minutes(10)});
  auto client = client_for(service);

  const auto late = client.Get("/api/class");
  ASSERT_TRUE(late);
  EXPECT_FALSE(read_reply<ClassResp>(late->body).result.empty());

  // The timeout is set only after the 50 ms call, so it applies only to the ten-minute answer,
  // which outlasts it.
  client.set_read_timeout(std::chrono::milliseconds(200));
  const auto never = client.Get("/api/notes");
  EXPECT_FALSE(never);
  EXPECT_EQ(never.error(), httplib::Error::Read);
  // The service is stopped with the ten-minute answer still waiting.
}

TEST(StandinAnswers, HeldAnswersGoInTheOrderTheyAreReleased) {
  StandinService service;
  // The first request takes the answer held under "first" and the second request the one held
  // under "second".
  service.set_answers(endpoint::save_name,
                      {{.body = R"({"code":0,"message":"first"})", .held_until = "first"},
                       {.body = R"({"code":0,"message":"second"})", .held_until = "second"}});
  std::vector<std::string> answered;
  std::mutex mutex;
  // Each call uses its own client and connection, so two held requests can wait at once. The mutex
  // guards `answered`, which both threads append to.
  const auto ask = [&] {
    auto client = client_for(service);
    const auto reply = client.Post("/api/save", "{}", "application/json");
    std::lock_guard lock(mutex);
    // A failed call is recorded as "failed" so that it shows up in the order check instead of
    // vanishing.
    answered.push_back(reply ? read_reply<BaseResp>(reply->body).message.value_or("") : "failed");
  };
  std::thread first(ask);
  // Requests are recorded before they are answered, so waiting here ensures the first thread has
  // taken the first answer before the second thread starts.
  ASSERT_TRUE(service.wait_for_requests_to(endpoint::save_name, 1));
  std::thread second(ask);
  ASSERT_TRUE(service.wait_for_requests_to(endpoint::save_name, 2));

  // Releasing "second" first lets that thread finish while the first one still waits, which fixes
  // the order of `answered`.
  service.release("second");
  second.join();
  service.release("first");
  first.join();
  EXPECT_THAT(answered, ElementsAre("second", "first"));
}

TEST(StandinMarking, PollsOfAQueueIdReachTheFinalAnswer) {
  struct Case {
    // `answers` lists the replies expected from consecutive polls of one queue id.
    std::optional<MarkingScenario> scenario;  // nothing: the usual one
    std::vector<BaseResp> answers;
  };
  const BaseResp pending{.code = 0, .message = "PENDING"};
  const BaseResp done{.code = 0, .message = "DONE"};
  const std::vector<Case> cases = {
      {std::nullopt, {pending, done, done}},
      {MarkingScenario::done_at_poll(1), {done}},
      {MarkingScenario::done_at_poll(3), {pending, pending, done}},
      {MarkingScenario::failing_at_poll(2, 7, "Marking failed"),
       {pending,
        {.code = 7, .message = "Marking failed"},
        {.code = 7, .message = "Marking failed"}}},
  };
  for (const auto& c : cases) {
    // A fresh service per case, so poll counts from one scenario never reach the next.
    StandinService service;
    if (c.scenario) service.set_marking(*c.scenario);
    auto client = client_for(service);
    std::vector<BaseResp> answers;
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      answers.push_back(read_reply<BaseResp>(
          client.Post("/api/check", R"({"qid":"Q1"})", "application/json")->body));
    }
    EXPECT_EQ(answers, c.answers);
  }
}

TEST(StandinMarking, EachQueueIdProgressesOnItsOwn) {
  StandinService service;
  auto client = client_for(service);
  // Polls share one client; the queue id is spliced into the JSON text.
  const auto poll = [&](const std::string& queue_id) {
    return read_reply<BaseResp>(
               client.Post("/api/check", R"({"qid":")" + queue_id + "\"}", "application/json")
                   ->body)
        .message.value_or("");
  };
  EXPECT_EQ(poll("Q1"), "PENDING");
  EXPECT_EQ(poll("Q2"), "PENDING");
  // Q1 is done at its own second poll even though Q2 was polled in between, so each id keeps its
  // own count.
  EXPECT_EQ(poll("Q1"), "DONE");
  EXPECT_EQ(poll("Q3"), "PENDING");
  EXPECT_EQ(poll("Q2"), "DONE");
}

TEST(StandinLogin, PageFormsAreRecordedAndAnsweredAcrossOrigins) {
  StandinService service;
  auto client = client_for(service);

  // A browser-style preflight: 204, any origin, POST allowed, and the requested headers echoed
  // back unchanged.
  const auto preflight =
      client.Options("/api/verify-otp", {{"Origin", "http://page.example"},
                                         {"Access-Control-Request-Method", "POST"},
                                         {"Access-Control-Request-Headers", "accept"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "*");
  EXPECT_THAT(preflight->get_header_value("Access-Control-Allow-Methods"), HasSubstr("POST"));
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Headers"), "accept");

  const httplib::Headers accept_json = {{"Accept", "application/json"},
                                        {"Origin", "http://page.example"}};
  // The login forms are multipart bodies with an Origin header; the reply must carry the
  // allow-origin header and mention the address it was sent.
  const auto sent =
      client.Post("/api/get-otp", accept_json,
                  httplib::MultipartFormDataItems{{"email", "t@school.example", "", ""}});
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->get_header_value("Access-Control-Allow-Origin"), "*");
  EXPECT_THAT(read_reply<BaseResp>(sent->body).message,
              ::testing::Optional(HasSubstr("t@school.example")));

  const auto verified =
      client.Post("/api/verify-otp", accept_json,
                  httplib::MultipartFormDataItems{{"email", "t@school.example", "", ""},
                                                  {"otp", "123456", "", ""}});
  ASSERT_TRUE(verified);
  EXPECT_EQ(read_reply<BaseResp>(verified->body),
            (BaseResp{.code = 0, .message = std::string(usual_api_key)}));

  const auto verify = service.requests_to(endpoint::verify_otp);
  ASSERT_EQ(verify.size(), 1u);
  // Form parts are recorded in the order they were sent, and field() finds one by name.
  ASSERT_EQ(verify[0].parts.size(), 2u);
  EXPECT_EQ(verify[0].parts[0].name, "email");
  EXPECT_EQ(verify[0].field("otp"), "123456");
  EXPECT_EQ(service.requests_to(endpoint::get_otp).at(0).field("email"), "t@school.example");
  // Preflights are recorded as well, under an Endpoint built from OPTIONS and the path.
  EXPECT_EQ(service.requests_to({"OPTIONS", "/api/verify-otp"}).size(), 1u);
}

TEST(StandinHttps, SelfSignedCertificateIsRefusedUnlessVerificationIsOff) {
  StandinService service({.https = true});
  EXPECT_THAT(service.origin(), StartsWith("https://127.0.0.1:"));

  httplib::Client verifying(service.origin());
  // The certificate is self-signed, so a verifying client fails at verification before any request
  // is answered.
  verifying.enable_server_certificate_verification(true);
  const auto refused = verifying.Get("/api/version");
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);

  httplib::Client trusting(service.origin());
  trusting.enable_server_certificate_verification(false);
  const auto answered = trusting.Get("/api/version");
  ASSERT_TRUE(answered) << httplib::to_string(answered.error());
  EXPECT_EQ(read_reply<BaseResp>(answered->body).code, 0);
}

TEST(StandinService, WaitsForRequestsSentFromAnotherThread) {
  StandinService service;
  // Requests come from another thread while this one waits, so the log's waits must see records
  // added concurrently.
  std::thread poller([&] {
    auto client = client_for(service);
    for (int i = 0; i < 3; ++i) client.Post("/api/check", R"({"qid":"Q1"})", "application/json");
  });
  EXPECT_TRUE(service.wait_for_requests_to(endpoint::check, 3));
  poller.join();
  EXPECT_TRUE(service.wait_for_requests(3));
  // With only three requests ever sent, a wait for four must time out, here after 1 ms.
  EXPECT_FALSE(service.wait_for_requests(4, std::chrono::milliseconds(1)))
      << "no fourth request is ever sent";
}

TEST(StandinService, TakesAGivenPortAndRefusesOneInUse) {
  int port = 0;
  {
    StandinService first;
    port = first.port();
    // The temporary service throws while `first` still holds the port.
    EXPECT_THROW(StandinService({.port = port}), std::runtime_error);
  }
  // `first` was destroyed at the end of the block above, so its port is free to take again.
  StandinService again({.port = port});
  EXPECT_EQ(again.origin(), "http://127.0.0.1:" + std::to_string(port));
  EXPECT_TRUE(client_for(again).Get("/api/version"));
}

// On the usual loopback address and on a second one, which is another origin.
TEST(StandinService, StopsWhileAClientHoldsAnIdleConnection) {
  for (std::string host : {"127.0.0.1", "127.0.0.2"}) {
    SCOPED_TRACE(host);
    // optional lets the service be destroyed mid-test, with reset, while the client stays alive.
    std::optional<StandinService> service(std::in_place, StandinOptions{.host = host});
    EXPECT_THAT(service->origin(), StartsWith("http://" + host + ":"));
    auto client = client_for(*service);
    ASSERT_TRUE(client.Get("/api/version"));
    // The client still holds its kept-alive connection here, yet destruction must not wait for it
    // to close.
    service.reset();
    EXPECT_FALSE(client.Get("/api/version")) << "nothing listens any more";
  }
}

}  // namespace
}  // namespace tallisk::standin
