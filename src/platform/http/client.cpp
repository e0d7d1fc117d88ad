#include "platform/http/client.hpp"

#include "platform/async/await_completion.hpp"
#include "platform/async/run_blocking.hpp"
#include "platform/http/curl_handles.hpp"
#include "platform/http/desktop_proxy.hpp"
#include "platform/http/redirect.hpp"
#include "platform/http/url.hpp"

#include <curl/curl.h>
#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string_view>
#include <utility>
#include <vector>

namespace tallisk::http {

using SendResult = Result<Response, Error>;

namespace {

// One request from building to its result. Its address is handed to libcurl, so it never moves.
struct Transfer {
  std::uint64_t id = 0;
  std::string url;
  CurlEasy easy;
  CurlSlist header_list;
  std::string body;
  BodyReader body_reader;
  std::optional<std::string> body_reader_error;
  std::stop_token stop;
  Response response;
  // The reply went past max_reply_body, and the transfer was cut off there.
  bool body_too_long = false;
  // The status line of the response being received, and whether its header block has ended:
  // a failure after the final block is a body error.
  long received_status = 0;
  bool headers_ended = false;
  char error_buffer[CURL_ERROR_SIZE] = {};
  std::optional<async::Completion<SendResult>> done;
};

}  // namespace

namespace detail {

// What the awaiting threads hand to the transfer thread. The multi handle belongs to that
// thread; others only wake it, and only while the inbox is open.
struct Inbox {
  std::mutex mutex;
  CURLM* multi = nullptr;  // null once the client is closing
  std::vector<std::unique_ptr<Transfer>> added;
  std::vector<std::uint64_t> cancelled;
  std::uint64_t next_id = 0;

  // Awaiting thread. False when the client is closing; the transfer is then dropped.
  bool add(std::unique_ptr<Transfer> transfer) {
    {
      std::lock_guard lock(mutex);
      if (multi != nullptr) {
        added.push_back(std::move(transfer));
        curl_multi_wakeup(multi);
        return true;
      }
    }
    // Released outside the lock: its completion ends the awaiting task.
    return false;
  }

  void cancel(std::uint64_t id) {
    std::lock_guard lock(mutex);
    if (multi != nullptr) {
      cancelled.push_back(id);
      curl_multi_wakeup(multi);
    }
  }

  // Any thread. The transfer thread looks at every transfer's stop token when it wakes.
  void wake() {
    std::lock_guard lock(mutex);
    if (multi != nullptr) {
      curl_multi_wakeup(multi);
    }
  }
};

}  // namespace detail

namespace {

using detail::Inbox;

bool is_token(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  for (char c : text) {
    if (!g_ascii_isalnum(c) &&
        std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool is_header_value(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool has_header(const Headers& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (g_ascii_strcasecmp(header.first.c_str(), std::string(name).c_str()) == 0) {
      return true;
    }
  }
  return false;
}

Error builder_error(const std::string& url, std::string cause) {
  return Error{.kind = ErrorKind::builder, .url = url, .status = {}, .source = std::move(cause)};
}

Error send_error(const std::string& url, std::string cause) {
  return Error{.kind = ErrorKind::send, .url = url, .status = {}, .source = std::move(cause)};
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  if (line.starts_with("HTTP/")) {
    // Each response (interim, final) starts over; the final one's headers stay.
    transfer.response.headers.clear();
    transfer.headers_ended = false;
    std::size_t space = line.find(' ');
    transfer.received_status = space == std::string_view::npos
                                   ? 0
                                   : std::atol(std::string(line.substr(space + 1, 3)).c_str());
  } else if (line.empty()) {
    transfer.headers_ended = true;
  } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
      value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
      value.remove_suffix(1);
    }
    transfer.response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (length > max_reply_body - transfer.response.body.size()) {
    transfer.body_too_long = true;
    return 0;  // a short count ends the transfer
  }
  transfer.response.body.append(data, length);
  return length;
}

std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  Result<std::size_t, std::string> read =
      transfer.body_reader(std::span<char>(buffer, size * count));
  if (!read) {
    transfer.body_reader_error = read.error();
    return CURL_READFUNC_ABORT;
  }
  return *read;
}

// Awaiting thread. Checks the request and sets the transfer up; nothing is sent yet.
Result<std::unique_ptr<Transfer>, Error> build_transfer(Request request) {
  const std::string& url = request.url;
  if (!is_token(request.method)) {
    return fail(builder_error(url, "invalid HTTP method"));
  }
  if (std::optional<std::string> problem = url_problem(url)) {
    return fail(builder_error(url, std::move(*problem)));
  }
  if (request.body_reader && !request.body.empty()) {
    return fail(builder_error(url, "both a body and a body reader"));
  }
  auto transfer = std::make_unique<Transfer>();
  transfer->url = url;
  transfer->stop = request.stop;
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name)) {
      return fail(builder_error(url, "invalid HTTP header name"));
    }
    if (!is_header_value(value)) {
      return fail(builder_error(url, "invalid HTTP header value"));
    }
    // "Name:" would remove the header; "Name;" sends it empty.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    transfer->header_list.reset(curl_slist_append(transfer->header_list.release(), line.c_str()));
  }
  const bool has_body = request.body_reader || !request.body.empty() || request.method == "POST";
  // libcurl would otherwise add a form Content-Type to bodies, and wait for 100 Continue.
  std::vector<const char*> removed{"Expect:"};
  if (has_body && !has_header(request.headers, "Content-Type")) {
    removed.push_back("Content-Type:");
  }
  for (const char* line : removed) {
    transfer->header_list.reset(curl_slist_append(transfer->header_list.release(), line));
  }

  transfer->easy.reset(curl_easy_init());
  CURL* easy = transfer->easy.get();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error_buffer);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, 90L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->header_list.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());

  if (request.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (has_body) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    if (request.body_reader) {
      // No declared size: libcurl sends the body chunked.
      transfer->body_reader = std::move(request.body_reader);
      curl_easy_setopt(easy, CURLOPT_READFUNCTION, on_read);
      curl_easy_setopt(easy, CURLOPT_READDATA, transfer.get());
    } else {
      transfer->body = std::move(request.body);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->body.data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(transfer->body.size()));
    }
  }
  if (request.method != "GET" && request.method != "POST" && request.method != "HEAD") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  return transfer;
}

bool is_connect_failure(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return true;
    default: return false;
  }
}

// Transfer thread, once libcurl is done with the transfer.
SendResult outcome(Transfer& transfer, CURLcode code) {
  long status = 0;
  curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
  if (code == CURLE_OK) {
    transfer.response.status = status;
    return std::move(transfer.response);
  }
  Error error{.kind = ErrorKind::send, .url = transfer.url, .status = {}, .source = {}};
  // An interim response (100 Continue, 103 Early Hints) is followed by the real one.
  const bool final_headers_in = transfer.headers_ended && transfer.received_status >= 200;
  if (transfer.body_reader_error) {
    error.kind = ErrorKind::body;
    error.source = std::move(transfer.body_reader_error);
  } else if (transfer.body_too_long) {
    error.kind = ErrorKind::body;
    error.status = status;
    error.source = "reply body longer than " + std::to_string(max_reply_body) + " bytes";
  } else {
    if (final_headers_in) {
      error.kind = ErrorKind::body;
      error.status = status;
    } else if (is_connect_failure(code)) {
      error.kind = ErrorKind::connect;
    }
    // The system's words are the plainest where there are some ("Connection refused").
    long os_error = 0;
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_OS_ERRNO, &os_error);
    if (os_error != 0) {
      error.source = g_strerror(static_cast<int>(os_error));
    } else if (transfer.error_buffer[0] != '\0') {
      error.source = transfer.error_buffer;
    } else {
      error.source = curl_easy_strerror(code);
    }
  }
  return fail(std::move(error));
}

void finish(Transfer& transfer, SendResult result) {
  std::move (*transfer.done)(std::move(result));
}

// The transfer thread: the only one that touches the multi handle.
void run_transfers(CurlMulti multi, std::shared_ptr<Inbox> inbox) {
  std::map<std::uint64_t, std::unique_ptr<Transfer>> running;
  for (;;) {
    std::vector<std::unique_ptr<Transfer>> added;
    std::vector<std::uint64_t> cancelled;
    {
      std::lock_guard lock(inbox->mutex);
      if (inbox->multi == nullptr) {
        break;
      }
      added.swap(inbox->added);
      cancelled.swap(inbox->cancelled);
    }
    for (std::unique_ptr<Transfer>& transfer : added) {
      if (CURLMcode code = curl_multi_add_handle(multi.get(), transfer->easy.get());
          code != CURLM_OK) {
        finish(*transfer, fail(Error{.kind = ErrorKind::send,
                                     .url = transfer->url,
                                     .status = {},
                                     .source = curl_multi_strerror(code)}));
        continue;
      }
      std::uint64_t id = transfer->id;
      running.emplace(id, std::move(transfer));
    }
    for (std::uint64_t id : cancelled) {
      // A transfer that has finished meanwhile is already gone.
      if (auto found = running.find(id); found != running.end()) {
        curl_multi_remove_handle(multi.get(), found->second->easy.get());
        running.erase(found);
      }
    }
    // A stop may be asked on any thread; the transfer ends here, where the multi handle lives,
    // with a result, unlike a cancelled one whose task is already gone.
    for (auto it = running.begin(); it != running.end();) {
      Transfer& transfer = *it->second;
      if (!transfer.stop.stop_requested()) {
        ++it;
        continue;
      }
      curl_multi_remove_handle(multi.get(), transfer.easy.get());
      finish(transfer, fail(send_error(transfer.url, "the request was stopped")));
      it = running.erase(it);
    }
    int still_running = 0;
    curl_multi_perform(multi.get(), &still_running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg != CURLMSG_DONE) {
        continue;
      }
      // The message goes with the handle's removal; take what it says first.
      CURL* easy = message->easy_handle;
      CURLcode code = message->data.result;
      Transfer* transfer = nullptr;
      curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
      curl_multi_remove_handle(multi.get(), easy);
      auto node = running.extract(transfer->id);
      finish(*node.mapped(), outcome(*node.mapped(), code));
    }
    // Woken early by curl_multi_wakeup whenever the inbox changes.
    curl_multi_poll(multi.get(), nullptr, 0, 60'000, nullptr);
  }
  for (auto& [id, transfer] : running) {
    curl_multi_remove_handle(multi.get(), transfer->easy.get());
  }
}

asio::awaitable<SendResult> start_transfer(std::shared_ptr<Inbox> inbox,
                                           std::unique_ptr<Transfer> transfer) {
  return async::await_completion<SendResult>(
      [inbox = std::move(inbox), transfer = std::move(transfer)](
          async::Completion<SendResult> done) mutable -> async::CancelHook {
        transfer->done.emplace(std::move(done));
        std::uint64_t id = transfer->id;
        if (!inbox->add(std::move(transfer))) {
          return {};
        }
        return [weak = std::weak_ptr<Inbox>(inbox), id] {
          if (std::shared_ptr<Inbox> alive = weak.lock()) {
            alive->cancel(id);
          }
        };
      });
}

// One exchange, as the request says, with no redirect followed.
asio::awaitable<SendResult> send_once(std::shared_ptr<Inbox> inbox, Request request) {
  Result<std::unique_ptr<Transfer>, Error> built = build_transfer(std::move(request));
  if (!built) {
    co_return fail(built.error());
  }
  std::unique_ptr<Transfer> transfer = std::move(*built);
  {
    std::lock_guard lock(inbox->mutex);
    transfer->id = inbox->next_id++;
  }
  if (!environment_names_proxy()) {
    auto lookup = [url = transfer->url] { return desktop_proxy_for(url); };
    if (std::optional<std::string> proxy = co_await async::run_blocking(std::move(lookup))) {
      curl_easy_setopt(transfer->easy.get(), CURLOPT_PROXY, proxy->c_str());
    }
  }
  // Wakes the transfer thread from whichever thread asks for the stop; a stop asked before
  // this is seen once the transfer has been added.
  std::stop_callback wake_on_stop(transfer->stop, [weak = std::weak_ptr<Inbox>(inbox)] {
    if (std::shared_ptr<Inbox> alive = weak.lock()) {
      alive->wake();
    }
  });
  co_return co_await start_transfer(std::move(inbox), std::move(transfer));
}

}  // namespace

Client::Client() : inbox_(std::make_shared<Inbox>()) {
  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CurlMulti multi(curl_multi_init());
  inbox_->multi = multi.get();
  thread_ = std::thread(run_transfers, std::move(multi), inbox_);
}

Client::~Client() {
  {
    std::lock_guard lock(inbox_->mutex);
    curl_multi_wakeup(std::exchange(inbox_->multi, nullptr));
  }
  thread_.join();
}

asio::awaitable<SendResult> Client::send(Request request) {
  // Held by value: the client may go while this task waits for the proxy lookup.
  std::shared_ptr<Inbox> inbox = inbox_;
  const bool streamed = static_cast<bool>(request.body_reader);
  std::string method = request.method;
  std::string url = request.url;
  bool with_body = true;
  // Redirects are followed here rather than by libcurl, which would send the request's headers
  // (the service key among them) to whatever host a Location names.
  for (int followed = 0;; ++followed) {
    Request hop{.method = method, .url = url, .stop = request.stop};
    if (same_origin(url, request.url)) {
      hop.headers = request.headers;
      if (with_body) {
        hop.body = request.body;
        hop.body_reader = std::move(request.body_reader);
      }
    }
    SendResult result = co_await send_once(inbox, std::move(hop));
    if (!result) {
      co_return result;
    }
    Result<std::optional<Redirect>, std::string> redirect = redirect_of(method, url, *result);
    if (!redirect) {
      co_return fail(send_error(url, redirect.error()));
    }
    if (!*redirect) {
      co_return result;
    }
    if (followed == max_redirects) {
      co_return fail(send_error(url, "more than " + std::to_string(max_redirects) + " redirects"));
    }
    if ((*redirect)->becomes_get) {
      method = "GET";
      with_body = false;
    } else if (streamed && with_body) {
      // Its bytes have gone out and cannot be read again.
      co_return fail(send_error(url, "a streamed body cannot be sent again to follow a redirect"));
    }
    url = std::move((*redirect)->url);
  }
}

Client& shared_client() {
  static Client client;
  return client;
}

}  // namespace tallisk::http
