// The answers a test has scripted, per endpoint, in place of the service's usual ones.
#pragma once

#include "tests/standin/endpoint.hpp"

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallisk::standin {

// How to answer one request. What is left unset stays as the endpoint usually answers, so
// `ScriptedAnswer{.delay = 2s}` is the usual answer, late.
// How much of a request's body an answer with `drop_mid_request` reads.
inline constexpr std::size_t request_bytes_before_drop = 64 * 1024;
// Where an `endless_body` ends after all, so that a client that takes it all still finishes.
inline constexpr std::size_t endless_body_bound = 256 * 1024 * 1024;

struct ScriptedAnswer {
  std::optional<int> status{};
  // Any bytes, garbage and the empty body too; sent as application/json unless `headers` say
  // otherwise.
  std::optional<std::string> body{};
  // Added to the answer; a Content-Type given here replaces the usual one.
  httplib::Headers headers{};
  // Waited before answering; cut short when the service stops.
  std::chrono::milliseconds delay{0};
  // Declare the whole body's length, send the headers and the first half of the body, then close
  // the connection. Needs a body of at least two bytes.
  bool drop_mid_body = false;
  // In place of the body: blanks sent chunked until the client hangs up or the service stops
  // (or `endless_body_bound` bytes have gone out).
  bool endless_body = false;
  // Read the first `request_bytes_before_drop` bytes of the request's body (all of a shorter one),
  // then close the connection without an answer: a connection lost while the client still sends.
  bool drop_mid_request = false;
  // Kept waiting, after the delay, until the test calls release() with this name; empty: not
  // held. Lets a test choose the order in which concurrent requests are answered.
  std::string held_until{};
};

class AnswerScript {
 public:
  // Requests to the endpoint take these answers one after the other; the last one then stays.
  // No answers gives the endpoint its usual answer back.
  void set(const Endpoint& endpoint, std::vector<ScriptedAnswer> answers);
  // Every path that begins with the endpoint's path, under its method, takes these answers on its
  // own, as if set for it when it is first requested; answers set for a path itself come first.
  void set_for_each_path_under(const Endpoint& prefix, std::vector<ScriptedAnswer> answers);
  // The answer of every request whose endpoint has no answers of its own.
  void set_everywhere(ScriptedAnswer answer);

  // The answer for the next request to the endpoint; the empty answer, the usual one, when nothing
  // is scripted for it.
  ScriptedAnswer next(const Endpoint& endpoint);

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::vector<ScriptedAnswer>> remaining_;
  std::vector<std::pair<Endpoint, std::vector<ScriptedAnswer>>> under_prefix_;
  ScriptedAnswer everywhere_;
};

}  // namespace tallisk::standin
