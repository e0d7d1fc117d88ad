/*
 * Runs an HTTP or HTTPS server on its own listening thread, recording each request and answering
 * it with the script laid over the usual answer. add_routes sends every GET, OPTIONS and POST path
 * through one handler. The handler takes the scripted answer first, then records the request and
 * answers it after any delay or hold. For drop_mid_request it instead reads part of the body and
 * resets the connection. stop_mutex_ and stop_requested_ are shared by those waits, by release and
 * by the destructor, which wakes them all before stopping the server.
 */
#include "tests/standin/standin.hpp"

#include "tests/standin/accepted_connections.hpp"
#include "tests/standin/self_signed_certificate.hpp"
#include "tests/standin/web_fonts.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace tallisk::standin {
namespace {

// Enough workers that clients holding idle keep-alive connections never keep a new one waiting.
constexpr std::size_t worker_count = 32;

std::unique_ptr<httplib::Server> make_server(bool https) {
  if (!https) return std::make_unique<httplib::Server>();
  const SelfSignedCertificate identity = make_self_signed_certificate();
  // The server's TLS context takes its own references to the certificate and the key.
  auto server =
      std::make_unique<httplib::SSLServer>(identity.certificate.get(), identity.key.get());
  // is_valid is false when the TLS context could not be made from the certificate and key.
  if (!server->is_valid())
    throw std::runtime_error("stand-in service: the TLS context could not be set up");
  return server;
}

// The server's own default also sets SO_REUSEPORT, which would let a second stand-in share the
// port and take half of the first one's requests.
void refuse_a_port_in_use(socket_t socket) {
  const int yes = 1;
  // This replaces the server's default socket options, so only SO_REUSEADDR is set and binding a
  // port already in use fails.
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

int bind_to(httplib::Server& server, const std::string& host, int port) {
  // Port 0 asks for any free port, and the port chosen comes back; a fixed port gives itself or
  // -1. The constructor treats anything at or below 0 as failure.
  if (port == 0) return server.bind_to_any_port(host);
  return server.bind_to_port(host, port) ? port : -1;
}

bool is_content_type(std::string_view header_name) {
  constexpr std::string_view content_type = "content-type";
  // A case-insensitive comparison with a lower-case literal; names of different length never
  // match.
  return std::equal(
      header_name.begin(), header_name.end(), content_type.begin(), content_type.end(),
      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The scripted answer laid over the usual one.
Answer scripted_over(Answer usual, const ScriptedAnswer& scripted) {
  // Only what the script sets overrides the usual answer; an unset status keeps the usual one.
  if (scripted.status) usual.status = *scripted.status;
  for (const auto& [name, value] : scripted.headers) {
    // Content-Type is kept apart because it is passed to set_content or the providers, so a
    // scripted one replaces the usual one instead of adding a second.
    if (is_content_type(name)) {
      usual.content_type = value;
    } else {
      usual.headers.emplace(name, value);
    }
  }
  return usual;
}

void write(const Answer& answer, const ScriptedAnswer& scripted, httplib::Response& response) {
  response.status = answer.status;
  for (const auto& [name, value] : answer.headers) response.set_header(name, value);
  // The login page calls from another origin.
  if (!response.has_header("Access-Control-Allow-Origin"))
    response.set_header("Access-Control-Allow-Origin", "*");
  if (scripted.endless_body) {
    response.set_chunked_content_provider(
        answer.content_type, [](std::size_t offset, httplib::DataSink& sink) {
          // 64 KiB blocks, so at most 4096 go out before the 256 MiB bound ends the body.
          static const std::string blanks(64 * 1024, ' ');
          if (offset >= endless_body_bound) {
            sink.done();
            return true;
          }
          return sink.write(blanks.data(), blanks.size());  // false once the client has gone
        });
  } else if (scripted.drop_mid_body) {
    // Shared so that the copy lives as long as the provider, which runs after write returns.
    auto body = std::make_shared<std::string>(answer.body);
    // The full length is declared but only half is written. For example, a 10-byte body declares
    // 10, sends 5, and then returning false cuts the connection.
    response.set_content_provider(body->size(), answer.content_type,
                                  [body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                    sink.write(body->data(), body->size() / 2);
                                    return false;  // closes the connection with the body unfinished
                                  });
  } else if (!answer.body.empty() || !answer.content_type.empty()) {
    response.set_content(answer.body, answer.content_type);
  }
}

}  // namespace

StandinService::StandinService(StandinOptions options)
    : scheme_(options.https ? "https" : "http"),
      host_(options.host),
      server_(make_server(options.https)) {
  // The server calls this to make its worker pool.
  server_->new_task_queue = [] { return new httplib::ThreadPool(worker_count); };
  server_->set_socket_options(refuse_a_port_in_use);
  server_->set_tcp_nodelay(true);
  if (!options.web_libraries.empty()) serve_web_fonts(*server_, options.web_libraries);
  add_routes();
  port_ = bind_to(*server_, host_, options.port);
  if (port_ <= 0)
    throw std::runtime_error("stand-in service: cannot listen on " + host_ + ":" +
                             std::to_string(options.port));
  // listener_returned_ ends the wait below even when listening fails at once.
  listener_ = std::thread([this] {
    server_->listen_after_bind();
    listener_returned_ = true;
  });
  // Connections already queue on the bound socket; waiting here makes sure stop() finds the
  // server running, since it ignores a server that has not started yet.
  while (!server_->is_running() && !listener_returned_) std::this_thread::yield();
}

StandinService::~StandinService() {
  {
    std::lock_guard lock(stop_mutex_);
    // stopping_ is set under the lock before the notification, so every delay or hold either sees
    // it or is woken, and then answers 503.
    stopping_ = true;
  }
  stop_requested_.notify_all();
  server_->stop();
  // Connections already accepted on this host and port are shut down before the listener thread is
  // joined.
  shut_down_accepted_connections(host_, port_);
  listener_.join();
}

std::string StandinService::origin() const {
  return scheme_ + "://" + host_ + ":" + std::to_string(port_);
}

void StandinService::set_answer(const Endpoint& endpoint, ScriptedAnswer answer) {
  // A script of one answer, which then stays for every later request.
  script_.set(endpoint, {std::move(answer)});
}

void StandinService::set_answers(const Endpoint& endpoint, std::vector<ScriptedAnswer> answers) {
  script_.set(endpoint, std::move(answers));
}

void StandinService::set_answer_everywhere(ScriptedAnswer answer) {
  script_.set_everywhere(std::move(answer));
}

void StandinService::set_answers_for_each_path_under(const Endpoint& prefix,
                                                     std::vector<ScriptedAnswer> answers) {
  script_.set_for_each_path_under(prefix, std::move(answers));
}

void StandinService::set_marking(MarkingScenario scenario) {
  marking_.set_scenario(std::move(scenario));
}

void StandinService::release(const std::string& name) {
  {
    std::lock_guard lock(stop_mutex_);
    // Names stay released, so a later answer held under the same name goes out without waiting.
    released_.insert(name);
  }
  stop_requested_.notify_all();
}

std::vector<RecordedRequest> StandinService::requests() const { return log_.all(); }

std::vector<RecordedRequest> StandinService::requests_to(const Endpoint& endpoint) const {
  return log_.to(endpoint);
}

bool StandinService::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
  return log_.wait_for(
      count, [](const RecordedRequest&) { return true; }, limit);
}

bool StandinService::wait_for_requests_to(const Endpoint& endpoint, std::size_t count,
                                          std::chrono::milliseconds limit) const {
  // endpoint is captured by reference, which is enough since it is used only while wait_for runs.
  return log_.wait_for(
      count, [&](const RecordedRequest& request) { return request.is_to(endpoint); }, limit);
}

void StandinService::add_routes() {
  // Every path is routed here, so that unknown ones are recorded and answered too.
  constexpr const char* any_path = ".*";
  const auto without_body = [this](const httplib::Request& request, httplib::Response& response) {
    RecordedRequest recorded = record_request(request, nullptr);
    // The script is consulted per request, in the order the handlers reach it.
    ScriptedAnswer scripted = script_.next({recorded.method, recorded.path});
    answer(response, std::move(recorded), std::move(scripted));
  };
  server_->Get(any_path, without_body);
  server_->Options(any_path, without_body);
  server_->Post(any_path, [this](const httplib::Request& request, httplib::Response& response,
                                 const httplib::ContentReader& body_reader) {
    // Taken before the body is read, because drop_mid_request decides how much of it is read.
    ScriptedAnswer scripted = script_.next({request.method, request.path});
    if (scripted.drop_mid_request) {
      drop_mid_request(request, body_reader);
    } else {
      answer(response, record_request(request, &body_reader), std::move(scripted));
    }
  });
}

void StandinService::answer(httplib::Response& response, RecordedRequest recorded,
                            const ScriptedAnswer& scripted) {
  // A scripted body takes the place of the usual answer, which is then not made at all (a poll
  // answered by script does not count towards the marking scenario).
  Answer usual =
      scripted.body
          ? Answer{.status = 200, .content_type = "application/json", .body = *scripted.body}
          : usual_answer(recorded, marking_);
  // Logged before any waiting, so a test sees a delayed or held request as arrived while it still
  // waits.
  log_.add(std::move(recorded));
  // The delay comes first, then the hold; if stopping ends either one, 503 goes out in place of
  // the answer.
  if (!wait_unless_stopping(scripted.delay) || !wait_for_release(scripted.held_until)) {
    response.status = 503;  // Service Unavailable: it is stopping
    return;
  }
  write(scripted_over(std::move(usual), scripted), scripted, response);
}

void StandinService::drop_mid_request(const httplib::Request& request,
                                      const httplib::ContentReader& body_reader) {
  // The log keeps the partial request, with at most request_bytes_before_drop bytes of body; the
  // client's connection is then reset, found by its port.
  log_.add(record_request(request, &body_reader, request_bytes_before_drop));
  reset_accepted_connection(host_, port_, request.remote_port);
}

bool StandinService::wait_unless_stopping(std::chrono::milliseconds delay) {
  std::unique_lock lock(stop_mutex_);
  // True when the delay ran out without stopping; a zero delay just checks stopping_ at once.
  return !stop_requested_.wait_for(lock, delay, [this] { return stopping_; });
}

bool StandinService::wait_for_release(const std::string& name) {
  if (name.empty()) return true;
  std::unique_lock lock(stop_mutex_);
  stop_requested_.wait(lock, [&] { return stopping_ || released_.contains(name); });
  // If the name was released but the service is also stopping, stopping wins and the answer is
  // 503.
  return !stopping_;
}

}  // namespace tallisk::standin
