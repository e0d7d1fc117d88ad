// What the stand-in service keeps of one request it received.
#pragma once

#include "tests/standin/endpoint.hpp"

#include <httplib.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallisk::standin {

// One part of a multipart form. Form fields (parts without a file name) keep their text; file
// parts keep only their size, so a large upload is never held in memory.
struct RecordedPart {
  std::string name{};
  std::string filename{};
  std::string content_type{};
  std::uint64_t size = 0;
  std::string text{};
};

struct RecordedRequest {
  std::string method{};
  std::string path{};          // percent-decoded, without the query
  std::string target{};        // as the client sent it
  httplib::Headers headers{};  // compared without regard to case
  std::string body{};          // empty for a multipart form: see `parts`
  std::vector<RecordedPart> parts{};
  bool chunked = false;                           // sent with Transfer-Encoding: chunked
  std::optional<std::uint64_t> content_length{};  // as declared by the client, if it declared one
  int client_port = 0;                            // tells the client's connections apart

  bool is_to(const Endpoint& endpoint) const {
    return method == endpoint.method && path == endpoint.path;
  }
  bool has_header(std::string_view name) const { return headers.count(std::string(name)) > 0; }
  // The first value of the header, or the empty text.
  std::string header(std::string_view name) const;
  // The form field's text, or nothing when the form has no part of that name.
  std::optional<std::string> field(std::string_view name) const;
};

// Takes what is kept of a request. A POST's body is read here through `body_reader`: a multipart
// form part by part, any other body whole; or only its first `limit` bytes (of the parts'
// contents).
RecordedRequest record_request(const httplib::Request& request,
                               const httplib::ContentReader* body_reader,
                               std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace tallisk::standin
