// The request and response of one HTTP exchange, as Client::send takes and gives them.
#pragma once

#include "platform/result.hpp"

#include <cstddef>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallisk::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Pulls the next bytes of a streamed request body into `buffer`: how many it wrote (at most
// buffer.size()), 0 at the end, or the text of what went wrong. Called on the client's transfer
// thread, and destroyed on whichever thread releases the transfer.
using BodyReader = std::function<Result<std::size_t, std::string>(std::span<char> buffer)>;

// Plain data, like Response; any thread.
struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers{};
  std::string body{};
  // When set, the body is streamed from here with no declared length (chunked) and `body` must
  // stay empty: a file goes out without ever being held whole in memory.
  BodyReader body_reader{};
  // A stop requested here ends the transfer at once, wherever it stands (see Client::send).
  std::stop_token stop{};
};

struct Response {
  long status = 0;
  Headers headers{};  // those of the last response, after redirects, in arrival order
  std::string body{};

  // The first value of the header, compared without regard to case; empty when absent.
  std::string header(std::string_view name) const;
};

}  // namespace tallisk::http
