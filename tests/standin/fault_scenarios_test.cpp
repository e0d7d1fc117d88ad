/*
 * Checks the fault scenarios over real HTTP, as the workspace would meet them. A parameterised
 * test applies each single-reply fault to every workspace endpoint and checks two things: the
 * first request fails in that fault's own way, and a second request on the same client gets status
 * 200. Further tests check what is recorded of a dropped upload, that each submission's feedback
 * fails once on its own, and that marking_never_done keeps polls pending.
 */
#include "tests/standin/fault_scenarios.hpp"

#include "tests/standin/standin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string>

namespace tallisk::standin {
namespace {

using ::testing::HasSubstr;

// 4 MiB, far above the 64 KiB that request_bytes_before_drop lets the service read, so the drop
// comes while the client is still sending.
constexpr std::uint64_t upload_size = 4ull * 1024 * 1024;

// One request to the endpoint as the program makes it: the upload streams a file larger than
// the part the stand-in reads before it drops a connection.
httplib::Result send(httplib::Client& client, const Endpoint& to) {
  if (to == endpoint::upload) {
    // The JSON payload goes as an ordinary form field; the file part is streamed by the provider
    // below.
    const httplib::MultipartFormDataItems text = {{"payload", R"({"sid":"SUB_1"})", "", ""}};
    const httplib::MultipartFormDataProviderItems file = {
        {"file",
         [](std::size_t offset, httplib::DataSink& sink) {
           static const std::string chunk(4096, 'x');
           // The offset grows by what was written. The last chunk starts at offset 4190208 and
           // writes min(4096, 4096) bytes; the call at 4194304 ends the part.
           if (offset >= upload_size) {
             sink.done();
             return true;
           }
           return sink.write(chunk.data(),
                             std::min<std::uint64_t>(chunk.size(), upload_size - offset));
         },
         "essay.pdf", ""}};
    return client.Post(to.path, {{"x-api-key", "key"}}, text, file);
  }
  // Every other endpoint gets a plain GET, or a POST with a small JSON body.
  if (to.method == "GET") return client.Get(to.path);
  return client.Post(to.path, R"({"sub_id":"SUB_1"})", "application/json");
}

// The workspace's endpoints with a submission's feedback in place of all of them.
std::vector<Endpoint> endpoints_to_call() {
  // workspace_endpoints holds feedback(""), whose path is only the prefix; a concrete submission's
  // path is what the prefix answers actually serve.
  std::vector<Endpoint> endpoints = workspace_endpoints();
  std::replace(endpoints.begin(), endpoints.end(), endpoint::feedback(""),
               endpoint::feedback("0A1B2C"));
  return endpoints;
}

struct FaultCase {
  Fault fault;
  std::string name;
};

class ArmedFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ArmedFault, TheFirstRequestToEachEndpointFailsThenTheUsualAnswerComes) {
  StandinService service;
  apply_fault_scenario(service, GetParam().fault);
  for (const Endpoint& to : endpoints_to_call()) {
    SCOPED_TRACE(to.method + " " + to.path);
    // Both requests to an endpoint go through this one client, so the second also shows the client
    // can carry on after the fault.
    httplib::Client client(service.origin());
    const httplib::Result faulted = send(client, to);
    switch (GetParam().fault) {
      case Fault::server_error:
        ASSERT_TRUE(faulted);
        EXPECT_EQ(faulted->status, 500);
        break;
      case Fault::html_error_page:
        ASSERT_TRUE(faulted);
        EXPECT_EQ(faulted->status, 502);
        EXPECT_THAT(faulted->get_header_value("Content-Type"), HasSubstr("text/html"));
        EXPECT_THAT(faulted->body, HasSubstr("<h1>502 Bad Gateway</h1>"));
        break;
      case Fault::truncated_json:
        ASSERT_TRUE(faulted);
        EXPECT_EQ(faulted->status, 200);
        // Content-Length matches the body, so the failure lies in the JSON and not in a short
        // read.
        EXPECT_EQ(faulted->get_header_value("Content-Length"), std::to_string(faulted->body.size()))
            << "a complete reply";
        EXPECT_FALSE(nlohmann::json::accept(faulted->body)) << faulted->body;
        break;
      // dropped_connection: the client gets no response at all, so the result holds an error.
      default: EXPECT_FALSE(faulted) << "status " << faulted->status; break;
    }
    // This takes the empty second answer that arm_fault set, which is the endpoint's usual answer.
    const httplib::Result usual = send(client, to);
    ASSERT_TRUE(usual) << httplib::to_string(usual.error());
    EXPECT_EQ(usual->status, 200);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ArmedFault,
                         ::testing::Values(FaultCase{Fault::server_error, "ServerError"},
                                           FaultCase{Fault::html_error_page, "HtmlErrorPage"},
                                           FaultCase{Fault::truncated_json, "TruncatedJson"},
                                           FaultCase{Fault::dropped_connection,
                                                     "DroppedConnection"}),
                         [](const auto& info) { return info.param.name; });

TEST(DroppedUpload, ThePartReadIsRecordedAndTheNextUploadArrivesWhole) {
  StandinService service;
  // Only the upload is armed, through arm_fault directly.
  arm_fault(service, Fault::dropped_connection, {endpoint::upload});
  httplib::Client client(service.origin());
  const httplib::Result dropped = send(client, endpoint::upload);
  ASSERT_FALSE(dropped);
  const httplib::Result whole = send(client, endpoint::upload);
  ASSERT_TRUE(whole) << httplib::to_string(whole.error());
  EXPECT_EQ(whole->status, 200);

  const auto uploads = service.requests_to(endpoint::upload);
  ASSERT_EQ(uploads.size(), 2u);
  ASSERT_EQ(uploads[0].parts.size(), 2u);
  // The drop reads exactly request_bytes_before_drop bytes of part contents, summed over both
  // parts. For example, the payload field's 15 bytes plus 65521 bytes of the file make 65536.
  EXPECT_EQ(uploads[0].parts[0].size + uploads[0].parts[1].size, request_bytes_before_drop);
  ASSERT_EQ(uploads[1].parts.size(), 2u);
  // The second upload is answered as usual and read whole: its file part counts the full 4 MiB.
  EXPECT_EQ(uploads[1].parts[1].size, upload_size);
}

TEST(FeedbackFault, EachSubmissionsFeedbackFailsOnceOnItsOwn) {
  StandinService service;
  // Armed as a prefix, so each feedback path draws from answers of its own.
  arm_fault(service, Fault::server_error, {endpoint::feedback("")});
  httplib::Client client(service.origin());
  EXPECT_EQ(client.Get("/feedback-parsed/AAA")->status, 500);
  EXPECT_EQ(client.Get("/feedback-parsed/BBB")->status, 500);
  // Each path has already used its fault, so its second request gets the usual 200.
  EXPECT_EQ(client.Get("/feedback-parsed/AAA")->status, 200);
  EXPECT_EQ(client.Get("/feedback-parsed/BBB")->status, 200);
  EXPECT_EQ(client.Get("/api/class")->status, 200) << "only the armed endpoints fail";
}

TEST(MarkingNeverDone, PollsStayPending) {
  StandinService service;
  apply_fault_scenario(service, Fault::marking_never_done);
  httplib::Client client(service.origin());
  for (int poll = 0; poll < 5; ++poll) {
    // All five polls of the same queue id stay below final_at_poll.
    const auto answer = client.Post("/api/check", R"({"qid":"QUEUE_1"})", "application/json");
    ASSERT_TRUE(answer);
    EXPECT_THAT(answer->body, HasSubstr("PENDING"));
  }
}

}  // namespace
}  // namespace tallisk::standin
