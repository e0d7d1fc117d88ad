/*
 * Implements the marking-service calls. Each builds its URL from the Addresses it is given, sends
 * through the shared HTTP client, decodes the reply record and writes its own log line on success.
 * Most calls go through post_json or get_json from the header; these route through post_logged or
 * get_logged to send_checked, so a 400 to 599 status is an error before any decoding.
 * fetch_version calls send_checked without a key or request line. fetch_feedback skips
 * send_checked and returns the page text whatever the status. fetch_poll repeats the check request
 * every 10 s until an answer ends the queue.
 */
#include "service/calls.hpp"

#include "platform/async/sleep.hpp"
#include "platform/http/client.hpp"
#include "platform/http/decode_text.hpp"
#include "platform/text/escape.hpp"

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <tuple>
#include <utility>

namespace tallisk::service {
namespace {

using namespace std::chrono_literals;

// The wait between two check requests in fetch_poll; it starts once an answer has arrived.
constexpr auto poll_interval = 10s;

// The one body built on the spot rather than sent as a shared request record.
struct ClassIdReq {
  std::string class_id;

  static constexpr std::string_view type_name = "ClassIdReq";
  // json::field binds the key "class_id" to the member, so the class id C7 is written as
  // {"class_id":"C7"}.
  static constexpr auto fields() {
    return std::tuple{json::field("class_id", &ClassIdReq::class_id)};
  }
};

}  // namespace

namespace detail {

// url is copied before request is moved into send, because the status check needs it for the
// error's address.
asio::awaitable<CallResult<http::Response>> send_checked(http::Request request) {
  const std::string url = request.url;
  CallResult<http::Response> response = co_await http::shared_client().send(std::move(request));
  // A transport failure is returned as it came; only a response that arrived has its status
  // checked.
  if (!response) co_return response;
  co_return http::error_for_status(std::move(response).value(), url);
}

asio::awaitable<CallResult<http::Response>> post_logged(std::string url, std::string api_key,
                                                        json::Written body, json::Written logged) {
  // The log line comes first, even when the body then turns out unwritable. logged is kept apart
  // from body so that check_key can show a masked key.
  if (logged) {
    // Control characters in the payload are shown as escapes, so a sid read from a file cannot
    // split or disturb the log line.
    log::out("POST JSON to {} with payload {}", url, text::escape_controls(*logged));
  } else {
    log::out("POST JSON to {} (payload could not be serialized for log)", url);
  }
  // An unwritable body ends the call as a builder error that carries the writer's message, and no
  // request is sent.
  if (!body) {
    co_return fail(http::Error{.kind = http::ErrorKind::builder,
                               .url = url,
                               .status = {},
                               .source = body.error().message});
  }
  // The key travels only in the x-api-key header. A key that cannot be a header value, such as one
  // holding a line break, ends as a builder error and nothing reaches the service.
  http::Request request{
      .method = "POST",
      .url = std::move(url),
      .headers = {{"x-api-key", std::move(api_key)}, {"Content-Type", "application/json"}},
      .body = std::move(*body)};
  co_return co_await send_checked(std::move(request));
}

// A GET carries no body and no Content-Type, only the key header.
asio::awaitable<CallResult<http::Response>> get_logged(std::string url, std::string api_key) {
  log::out("GET JSON from {}", url);
  http::Request request{
      .method = "GET", .url = std::move(url), .headers = {{"x-api-key", std::move(api_key)}}};
  co_return co_await send_checked(std::move(request));
}

}  // namespace detail

asio::awaitable<CallResult<CreditResp>> fetch_credits(Addresses addresses, std::string api_key) {
  std::string url = addresses.base_api() + "/credits";
  CallResult<CreditResp> reply = co_await get_json<CreditResp>(std::move(url), std::move(api_key));
  // For code 3 and result 75 the line reads "fetch_credits 3 > 75". Nothing is logged when the
  // call fails.
  if (reply) log::out("fetch_credits {} > {}", reply->code, reply->result);
  co_return reply;
}

asio::awaitable<CallResult<BaseResp>> fetch_exist(Addresses addresses, std::string api_key,
                                                  std::string sid) {
  std::string url = addresses.base_api() + "/exist";
  // sid is copied into the body rather than moved, because it is logged again after the reply.
  SubmissionReq body{sid};
  CallResult<BaseResp> reply =
      co_await post_json<BaseResp>(std::move(url), std::move(api_key), std::move(body));
  if (reply)
    log::out("exist check {} {} msg={}", text::escape_controls(sid), reply->code,
             json::debug_text(reply->message));
  co_return reply;
}

asio::awaitable<CallResult<IdentResp>> fetch_ident(Addresses addresses, std::string api_key,
                                                   std::string sid) {
  SubmissionReq body{std::move(sid)};
  // The payload is written a second time only for this DEBUG line. If writing fails, the writer's
  // message is logged in its place, and post_json then returns the builder error.
  const json::Written shown = json::to_compact_json(body);
  log::out("DEBUG: Attempting to call API with payload: {}",
           text::escape_controls(shown ? *shown : shown.error().message));
  std::string url = addresses.base_api() + "/identify";
  CallResult<IdentResp> reply =
      co_await post_json<IdentResp>(std::move(url), std::move(api_key), std::move(body));
  if (reply) {
    log::out("DEBUG: fetch_ident success. Code: {}, Result data: {}", reply->code,
             json::debug_text(reply->result));
  }
  co_return reply;
}

asio::awaitable<CallResult<BaseResp>> fetch_mark(Addresses addresses, std::string api_key,
                                                 std::string sid) {
  std::string url = addresses.base_api() + "/mark";
  SubmissionReq body{sid};
  CallResult<BaseResp> reply =
      co_await post_json<BaseResp>(std::move(url), std::move(api_key), std::move(body));
  if (reply)
    log::out("marking {} {} msg={}", text::escape_controls(sid), reply->code,
             json::debug_text(reply->message));
  co_return reply;
}

asio::awaitable<CallResult<BaseResp>> fetch_poll(Addresses addresses, std::string api_key,
                                                 std::string qid) {
  const std::string url = addresses.base_api() + "/check";
  // Each round rebuilds the address, key and body from the kept copies, because post_json consumes
  // its arguments by move.
  for (;;) {
    std::string address = url;
    std::string key = api_key;
    PollReq body{qid};
    CallResult<BaseResp> reply =
        co_await post_json<BaseResp>(std::move(address), std::move(key), std::move(body));
    // A failed request ends polling at once with that error; it is not retried.
    if (!reply) co_return reply;
    log::out("Polling {} code={} msg={}", text::escape_controls(qid), reply->code,
             json::debug_text(reply->message));
    // Only an exact "DONE" ends a successful round, so "done", "Done" or "DONE " keep polling. Any
    // nonzero code ends it whatever the message, for example code 5 with "DONE".
    if (reply->code != 0 || reply->message == "DONE") co_return reply;
    // Rounds go on for as long as answers keep code 0 without "DONE". The sleep follows each
    // answer, so the gap between requests is 10 s plus the time the request took.
    co_await async::sleep_for(poll_interval);
  }
}

// Uses the web address rather than the API one, and sends no key. The id is escaped as one path
// segment, so a slash, "?" or ".." in it cannot change the path.
asio::awaitable<CallResult<std::string>> fetch_feedback(Addresses addresses, std::string id) {
  http::Request request{
      .method = "GET",
      .url = addresses.base_url() + "/feedback-parsed/" + text::escape_path_segment(id)};
  // The status is not looked at: an error page is the service's answer too.
  CallResult<http::Response> response = co_await http::shared_client().send(std::move(request));
  // Only a transport failure is an error here; a 404 page comes back as text.
  if (!response) co_return fail(response.error());
  // The bytes are decoded by the answer's charset: a UTF-8 byte order mark wins over the
  // Content-Type label, and without a label the body is read as UTF-8.
  std::string text = http::decode_text(*response);
  log::out("fetch_feedback done");
  co_return text;
}

asio::awaitable<CallResult<AssResp>> fetch_assessment(Addresses addresses, std::string api_key,
                                                      std::string class_id) {
  std::string url = addresses.base_api() + "/assessment";
  ClassIdReq body{std::move(class_id)};
  CallResult<AssResp> reply =
      co_await post_json<AssResp>(std::move(url), std::move(api_key), std::move(body));
  if (reply)
    log::out_partial(
        fmt::format("fetch_asessment {} items={}", reply->code, json::debug_text(reply->result)));
  co_return reply;
}

asio::awaitable<CallResult<ClassResp>> fetch_classes(Addresses addresses, std::string api_key) {
  std::string url = addresses.base_api() + "/class";
  CallResult<ClassResp> reply = co_await get_json<ClassResp>(std::move(url), std::move(api_key));
  if (reply)
    log::out_partial(
        fmt::format("fetch_class {} items={}", reply->code, json::debug_text(reply->result)));
  co_return reply;
}

asio::awaitable<CallResult<NewsResp>> fetch_news(Addresses addresses, std::string api_key) {
  std::string url = addresses.base_api() + "/notes";
  CallResult<NewsResp> reply = co_await get_json<NewsResp>(std::move(url), std::move(api_key));
  if (reply)
    log::out_partial(
        fmt::format("fetch_news {} items={}", reply->code, json::debug_text(reply->result)));
  co_return reply;
}

// No key and no request line: send_checked is called directly, so a 400 to 599 status still fails
// before decoding, and nothing is logged on failure.
asio::awaitable<CallResult<BaseResp>> fetch_version(Addresses addresses) {
  const std::string url = addresses.base_api() + "/version";
  http::Request request{.method = "GET", .url = url};
  CallResult<http::Response> response = co_await detail::send_checked(std::move(request));
  if (!response) co_return fail(response.error());
  CallResult<BaseResp> reply = decode_reply<BaseResp>(*response, url);
  if (reply)
    log::out_partial(
        fmt::format("fetch_version {} items={}", reply->code, json::debug_text(reply->message)));
  co_return reply;
}

asio::awaitable<CallResult<BaseResp>> check_key(Addresses addresses, std::string api_key,
                                                std::string email) {
  // api_key is copied into the body here and moved into the header later, so the real key goes out
  // in both places.
  ValidateKeyReq body{.email = std::move(email), .api_key = api_key};
  ValidateKeyReq masked = body;
  // Only the log copy is masked. A nonempty key shows as "***", and an empty key is logged as it
  // is.
  if (!masked.api_key.empty()) masked.api_key = "***";
  std::string url = addresses.base_api() + "/validate-key";
  json::Written text = json::to_compact_json(body);
  json::Written logged = json::to_compact_json(masked);
  // post_compact sends text and logs logged, which is how the real key is sent while the masked
  // one is printed.
  CallResult<BaseResp> reply = co_await detail::post_compact<BaseResp>(
      std::move(url), std::move(api_key), std::move(text), std::move(logged));
  if (reply) log::out("validate {} msg={}", reply->code, json::debug_text(reply->message));
  co_return reply;
}

asio::awaitable<CallResult<BaseResp>> fetch_del(Addresses addresses, std::string api_key,
                                                std::string sid) {
  std::string url = addresses.base_api() + "/delete";
  SubmissionReq body{sid};
  CallResult<BaseResp> reply =
      co_await post_json<BaseResp>(std::move(url), std::move(api_key), std::move(body));
  if (reply)
    log::out("delete {} {} msg={}", text::escape_controls(sid), reply->code,
             json::debug_text(reply->message));
  co_return reply;
}

asio::awaitable<CallResult<BaseResp>> fetch_save(Addresses addresses, std::string api_key,
                                                 std::string sid, std::string name) {
  std::string url = addresses.base_api() + "/save";
  SaveNameReq body{std::move(sid), std::move(name)};
  CallResult<BaseResp> reply =
      co_await post_json<BaseResp>(std::move(url), std::move(api_key), std::move(body));
  if (reply) log::out("save name {} msg={}", reply->code, json::debug_text(reply->message));
  co_return reply;
}

// Only ASCII a to z are raised, so digits and other bytes pass unchanged. "SUB_0a1b2c" gives
// "0A1B2C" and "SUB_" gives "".
std::string feedback_id(std::string_view sid) {
  static constexpr std::string_view prefix = "SUB_";
  // The prefix match is case-sensitive, so "sub_0a1b2c" gives an empty id.
  if (!sid.starts_with(prefix)) return {};
  std::string id(sid.substr(prefix.size()));
  for (char& c : id) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return id;
}

}  // namespace tallisk::service
