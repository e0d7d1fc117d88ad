#include "platform/http/error.hpp"

#include "platform/text/escape.hpp"

#include <string_view>
#include <utility>

namespace tallisk::http {
std::string_view reason_phrase(long status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 511: return "Network Authentication Required";
    default: return {};
  }
}

namespace {

std::string kind_name(const Error& error) {
  switch (error.kind) {
    case ErrorKind::builder: return "Builder";
    case ErrorKind::connect: return "Connect";
    case ErrorKind::send: return "Send";
    case ErrorKind::status: return "Status(" + std::to_string(error.status.value_or(0)) + ")";
    case ErrorKind::body: return "Body";
    case ErrorKind::decode: return "Decode";
  }
  return {};
}

std::string what_failed(const Error& error) {
  switch (error.kind) {
    case ErrorKind::builder: return "builder error";
    case ErrorKind::connect:
    case ErrorKind::send: return "error sending request";
    case ErrorKind::status: {
      long status = error.status.value_or(0);
      std::string text = status < 500 ? "HTTP status client error (" : "HTTP status server error (";
      text += std::to_string(status);
      if (std::string_view reason = reason_phrase(status); !reason.empty()) {
        text += ' ';
        text += reason;
      }
      return text + ")";
    }
    case ErrorKind::body: return "request or response body error";
    case ErrorKind::decode: return "error decoding response body";
  }
  return {};
}

}  // namespace

std::string Error::debug_text() const {
  return "Error { kind: " + kind_name(*this) + ", url: " + text::debug_quoted(url) + ", source: " +
         (source ? "Some(" + text::debug_quoted(*source) + ")" : std::string("None")) + " }";
}

std::string Error::display_text() const {
  std::string text = what_failed(*this) + " for url (" + url + ")";
  if (source) {
    text += ": " + *source;
  }
  return text;
}

Result<Response, Error> error_for_status(Response response, const std::string& url) {
  if (response.status >= 400 && response.status <= 599) {
    return fail(
        Error{.kind = ErrorKind::status, .url = url, .status = response.status, .source = {}});
  }
  return response;
}

}  // namespace tallisk::http
