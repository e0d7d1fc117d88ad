// The program's calls to the marking service. Each builds its address from the pair its caller
// passes, sends through the shared client, returns the reply record or the HTTP error as it
// came, and writes its own diagnostic lines; what the user sees is up to the caller.
#pragma once

#include "model/service_records.hpp"
#include "platform/http/error.hpp"
#include "platform/http/message.hpp"
#include "platform/json/debug_text.hpp"
#include "platform/json/read.hpp"
#include "platform/json/record.hpp"
#include "platform/json/write.hpp"
#include "platform/log/log.hpp"
#include "platform/result.hpp"
#include "service/addresses.hpp"

#include <asio/awaitable.hpp>

#include <string>
#include <string_view>
#include <utility>

namespace tallisk::service {

template <class T>
using CallResult = Result<T, http::Error>;

namespace detail {

// Sends through the shared client; a status of 400 to 599 is an error. Prints nothing.
asio::awaitable<CallResult<http::Response>> send_checked(http::Request request);

// POSTs the compact body with the key, after "POST JSON to {url} with payload {logged}". A body
// that could not be written is a builder error: nothing is sent.
asio::awaitable<CallResult<http::Response>> post_logged(std::string url, std::string api_key,
                                                        json::Written body, json::Written logged);

// GETs with the key, after "GET JSON from {url}".
asio::awaitable<CallResult<http::Response>> get_logged(std::string url, std::string api_key);

}  // namespace detail

// The whole body read as the reply record; anything else is a decode error.
template <json::Record Reply>
CallResult<Reply> decode_reply(const http::Response& response, const std::string& url) {
  Result<Reply, json::JsonReadError> reply = json::from_json<Reply>(response.body);
  if (!reply) {
    return fail(http::Error{.kind = http::ErrorKind::decode,
                            .url = url,
                            .status = response.status,
                            .source = reply.error().display()});
  }
  return std::move(reply).value();
}

template <json::Record Reply>
asio::awaitable<CallResult<Reply>> get_json(std::string url, std::string api_key) {
  std::string address = url;
  CallResult<http::Response> response =
      co_await detail::get_logged(std::move(address), std::move(api_key));
  if (!response) co_return fail(response.error());
  co_return decode_reply<Reply>(*response, url);
}

namespace detail {

// post_json with the payload's log text given apart, so that a key in it can be masked.
template <json::Record Reply>
asio::awaitable<CallResult<Reply>> post_compact(std::string url, std::string api_key,
                                                json::Written body, json::Written logged) {
  std::string address = url;
  CallResult<http::Response> response = co_await post_logged(std::move(address), std::move(api_key),
                                                             std::move(body), std::move(logged));
  if (!response) co_return fail(response.error());
  CallResult<Reply> reply = decode_reply<Reply>(*response, url);
  if (reply) log::out("RESPONSE : {}", json::debug_text(*reply));
  co_return reply;
}

}  // namespace detail

// Also prints "RESPONSE : {debug text}" once the reply is decoded.
template <json::Record Reply, json::Record Body>
asio::awaitable<CallResult<Reply>> post_json(std::string url, std::string api_key, Body body) {
  json::Written text = json::to_compact_json(body);
  json::Written logged = text;
  co_return co_await detail::post_compact<Reply>(std::move(url), std::move(api_key),
                                                 std::move(text), std::move(logged));
}

// The credits; `result` counts whatever `code` says.
asio::awaitable<CallResult<CreditResp>> fetch_credits(Addresses addresses, std::string api_key);
// Code 0: the document arrived at the service.
asio::awaitable<CallResult<BaseResp>> fetch_exist(Addresses addresses, std::string api_key,
                                                  std::string sid);
// Code 0 with a result: the student's name.
asio::awaitable<CallResult<IdentResp>> fetch_ident(Addresses addresses, std::string api_key,
                                                   std::string sid);
// Code 0: queued, and `message` is the queue id.
asio::awaitable<CallResult<BaseResp>> fetch_mark(Addresses addresses, std::string api_key,
                                                 std::string sid);
// Polls every 10 s after an answer until one has a code other than 0 or the message "DONE";
// returns that answer.
asio::awaitable<CallResult<BaseResp>> fetch_poll(Addresses addresses, std::string api_key,
                                                 std::string qid);
// The parsed feedback of `feedback_id(sid)`; any status counts, an error page too.
asio::awaitable<CallResult<std::string>> fetch_feedback(Addresses addresses, std::string id);
asio::awaitable<CallResult<AssResp>> fetch_assessment(Addresses addresses, std::string api_key,
                                                      std::string class_id);
asio::awaitable<CallResult<ClassResp>> fetch_classes(Addresses addresses, std::string api_key);
asio::awaitable<CallResult<NewsResp>> fetch_news(Addresses addresses, std::string api_key);
// `message` holds the latest version number.
asio::awaitable<CallResult<BaseResp>> fetch_version(Addresses addresses);
// Code 0: the key is valid. The key goes out as "x-api-key" and in the body; the log shows it
// masked.
asio::awaitable<CallResult<BaseResp>> check_key(Addresses addresses, std::string api_key,
                                                std::string email);
asio::awaitable<CallResult<BaseResp>> fetch_del(Addresses addresses, std::string api_key,
                                                std::string sid);
asio::awaitable<CallResult<BaseResp>> fetch_save(Addresses addresses, std::string api_key,
                                                 std::string sid, std::string name);

// The id the service keeps a submission's feedback under: the `sid` after "SUB_", in upper
// case; empty without that prefix.
std::string feedback_id(std::string_view sid);

}  // namespace tallisk::service
