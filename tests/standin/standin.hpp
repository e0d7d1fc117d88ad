// A stand-in for the marking service, served on loopback from a thread of its own, for tests of
// the program's service client and for trying the program without an account.
//
//   StandinService service;                                  // happy path on an ephemeral port
//   service.set_answer(endpoint::credits, {.status = 500});  // script an endpoint
//   ... point the program at service.origin() and let it call ...
//   service.wait_for_requests_to(endpoint::credits, 1);
//   auto seen = service.requests_to(endpoint::credits);      // what arrived, headers and all
#pragma once

#include "tests/standin/answer_script.hpp"
#include "tests/standin/endpoint.hpp"
#include "tests/standin/marking_queue.hpp"
#include "tests/standin/recorded_request.hpp"
#include "tests/standin/request_log.hpp"
#include "tests/standin/usual_answers.hpp"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tallisk::standin {

struct StandinOptions {
  // Another loopback address, such as 127.0.0.2, makes another origin on the same machine.
  std::string host = "127.0.0.1";
  int port = 0;        // 0: an ephemeral port
  bool https = false;  // serve TLS with a self-signed certificate made at start
  // Also serve the page's web fonts from these npm packages (see web_fonts.hpp); empty: not.
  std::filesystem::path web_libraries{};
};

class StandinService {
 public:
  // How long the waits below give a client by default: long enough for a slow machine.
  static constexpr std::chrono::milliseconds generous_wait{30'000};

  // Listening when the constructor returns; throws std::runtime_error when it cannot listen.
  explicit StandinService(StandinOptions options = {});
  // Stops at once, also with idle keep-alive connections open and answers still waiting.
  ~StandinService();
  StandinService(const StandinService&) = delete;
  StandinService& operator=(const StandinService&) = delete;

  int port() const { return port_; }
  // "http://HOST:PORT" (or https): the service origin; its programming interface is under "/api".
  std::string origin() const;

  // Scripting. A scripted answer replaces the usual answer of its endpoint (see usual_answers.hpp).
  void set_answer(const Endpoint& endpoint, ScriptedAnswer answer);
  // One answer per request in this order; the last one then stays. No answers: the usual ones
  // again.
  void set_answers(const Endpoint& endpoint, std::vector<ScriptedAnswer> answers);
  // The answer of every request, to any path, whose endpoint has no answers of its own.
  void set_answer_everywhere(ScriptedAnswer answer);
  // Each path under the endpoint's path takes these answers as if they were set for it alone.
  void set_answers_for_each_path_under(const Endpoint& prefix, std::vector<ScriptedAnswer> answers);
  // How polls of the check endpoint progress; restarts every queue id.
  void set_marking(MarkingScenario scenario);
  // Lets every answer held under the name go, now and from then on.
  void release(const std::string& name);

  // What arrived, in order of arrival. A request is recorded once its body has been read, before
  // it is answered.
  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(const Endpoint& endpoint) const;
  // Wait until that many requests (to the endpoint) have arrived; false when `limit` passed first.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit = generous_wait) const;
  bool wait_for_requests_to(const Endpoint& endpoint, std::size_t count,
                            std::chrono::milliseconds limit = generous_wait) const;

 private:
  void add_routes();
  void answer(httplib::Response& response, RecordedRequest recorded,
              const ScriptedAnswer& scripted);
  // Reads the first part of the body, records the request with it and closes the connection.
  void drop_mid_request(const httplib::Request& request, const httplib::ContentReader& body_reader);
  // Waits for the delay; false when the service began to stop meanwhile.
  bool wait_unless_stopping(std::chrono::milliseconds delay);
  // Waits until the name is released; false when the service began to stop meanwhile.
  bool wait_for_release(const std::string& name);

  RequestLog log_;
  AnswerScript script_;
  MarkingQueue marking_;
  std::string scheme_;
  std::string host_;

  std::mutex stop_mutex_;
  std::condition_variable stop_requested_;  // also when a name is released
  bool stopping_ = false;
  std::set<std::string> released_;

  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread listener_;
  std::atomic<bool> listener_returned_ = false;
};

}  // namespace tallisk::standin
