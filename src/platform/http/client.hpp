// The program's HTTP client: libcurl transfers on a thread of their own, awaited from coroutines
// on the UI thread (or any other executor).
//
// Why a thread around curl_multi_poll rather than libcurl's socket callbacks on the worker
// io_context: the multi handle is touched by one thread only, so nothing in libcurl is shared
// across threads; the UI thread talks to it through a locked inbox and curl_multi_wakeup. The
// callback route would tie libcurl's socket bookkeeping to Asio's descriptors for no gain at
// the handful of transfers this program keeps in flight.
#pragma once

#include "platform/http/error.hpp"
#include "platform/http/message.hpp"
#include "platform/result.hpp"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <memory>
#include <thread>

namespace tallisk::http {

namespace detail {
struct Inbox;
}

// The most of a reply's body that a request takes: far above what the service sends (records,
// feedback of a few KiB), so that a reply that never ends cannot fill the memory. A longer body
// fails the request as a body error.
inline constexpr std::size_t max_reply_body = 8 * 1024 * 1024;

// Every request gets: HTTP/2 where the server offers it over TLS, connections reused between
// requests and kept 90 s when idle, no time-out of our own, at most 10 redirects (see
// redirect.hpp), certificates checked against the system store, and the proxy from the
// environment or, when it names none, from the desktop settings. The request's own headers and
// body go only to its origin (scheme, host and port): a redirect elsewhere is followed without
// them.
class Client {
 public:
  // Any thread. Starts the client's transfer thread.
  Client();
  // Any thread but the client's own (never from a BodyReader). Transfers still running are
  // removed; their tasks end as if cancelled.
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Awaiting thread. Every status comes back as a Response (see error_for_status); an Error
  // means no whole response arrived. A request that cannot be built (a header holding CR or LF,
  // a URL that is not http or https) fails before anything is sent; a redirect that may not be
  // followed (down to http, more than 10, a streamed body to send again) is a send error.
  // Cancelling the awaiting task removes the transfer and ends the task at this await. A stop
  // requested on the request's `stop` removes the transfer too, from any thread, and the send
  // then fails as a send error whose cause is "the request was stopped".
  asio::awaitable<Result<Response, Error>> send(Request request);

 private:
  std::shared_ptr<detail::Inbox> inbox_;
  std::thread thread_;
};

// Any thread. The process-wide client, created on first use and stopped at process end.
Client& shared_client();

}  // namespace tallisk::http
