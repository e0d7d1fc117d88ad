// What went wrong with an HTTP exchange, as a value: the step that failed, the URL, the status
// when one arrived and libcurl's own words for the cause.
#pragma once

#include "platform/http/message.hpp"
#include "platform/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tallisk::http {

enum class ErrorKind {
  builder,  // the request could not be built; nothing was sent
  connect,  // no connection: name lookup, refused, TLS handshake or certificate
  send,     // the transfer failed after connecting, before a response arrived
  status,   // the response's status is 400 to 599 (see error_for_status)
  body,     // a request or response body could not be read whole
  decode,   // the body is not what the caller expected
};

// Plain data; any thread.
// "Not Found" for 404; empty for a status without a standard phrase.
std::string_view reason_phrase(long status);

struct Error {
  ErrorKind kind = ErrorKind::send;
  std::string url;
  std::optional<long> status;
  std::optional<std::string> source;

  // One line for logs, printed after the caller's own text:
  //   Error { kind: Status(404), url: "http://host/api/x", source: None }
  std::string debug_text() const;
  // Short and plain, for people: "error sending request for url (…): Connection refused".
  std::string display_text() const;
};

// Any thread. Responses with a status of 400 to 599 become status errors; others pass.
Result<Response, Error> error_for_status(Response response, const std::string& url);

}  // namespace tallisk::http
