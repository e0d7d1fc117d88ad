/*
 * Turns an httplib request into a RecordedRequest. It copies the method, path, target and the
 * headers the client sent, and notes chunked transfer and any declared length. Given a body
 * reader, it reads the body up to a limit. A multipart form becomes RecordedParts, keeping text
 * only for parts without a file name; any other body is appended to the body text.
 */
#include "tests/standin/recorded_request.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string_view>

namespace tallisk::standin {
namespace {

// Headers that the HTTP server adds to every request itself, describing the connection.
constexpr std::array<std::string_view, 4> connection_headers = {"REMOTE_ADDR", "REMOTE_PORT",
                                                                "LOCAL_ADDR", "LOCAL_PORT"};

httplib::Headers headers_sent(const httplib::Headers& headers) {
  httplib::Headers sent = headers;
  // The headers are a multimap, so erasing by key removes every entry of that name from the copy.
  for (const auto name : connection_headers) sent.erase(std::string(name));
  return sent;
}

std::string lower_case(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::optional<std::uint64_t> declared_length(const httplib::Request& request) {
  if (!request.has_header("Content-Length")) return std::nullopt;
  const std::string text = request.get_header_value("Content-Length");
  std::uint64_t length = 0;
  const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  // from_chars must consume the whole text, so "12abc", the empty value, or a number too large for
  // uint64 all give nullopt.
  if (error != std::errc() || rest != text.data() + text.size()) return std::nullopt;
  return length;
}

// Stops once `limit` bytes of content have been read.
void read_form(const httplib::ContentReader& reader, std::vector<RecordedPart>& parts,
               std::size_t limit) {
  std::size_t read = 0;
  reader(
      [&](const httplib::MultipartFormData& part) {
        // Each new part gets a record; the contents that follow go to parts.back(), the part just
        // begun.
        parts.push_back(
            {.name = part.name, .filename = part.filename, .content_type = part.content_type});
        return true;
      },
      [&](const char* data, std::size_t length) {
        RecordedPart& part = parts.back();
        // Clips the chunk to what is left of the limit. For example, with limit 65536 and 65000
        // read, a 4096-byte chunk shrinks to 536; read then reaches the limit, and returning false
        // stops the reader.
        length = std::min(length, limit - read);
        read += length;
        part.size += length;
        // File parts only count bytes, so a large upload never sits in memory.
        if (part.filename.empty()) part.text.append(data, length);
        return read < limit;
      });
}

}  // namespace

RecordedRequest record_request(const httplib::Request& request,
                               const httplib::ContentReader* body_reader, std::size_t limit) {
  RecordedRequest recorded{
      .method = request.method,
      .path = request.path,
      .target = request.target,
      .headers = headers_sent(request.headers),
      .body = request.body,
      .chunked = lower_case(request.get_header_value("Transfer-Encoding")).find("chunked") !=
                 std::string::npos,
      .content_length = declared_length(request),
      .client_port = request.remote_port,
  };
  // With a null reader, as for GET and OPTIONS, only request.body is kept.
  if (body_reader != nullptr) {
    if (request.is_multipart_form_data()) {
      read_form(*body_reader, recorded.parts, limit);
    } else {
      (*body_reader)([&](const char* data, std::size_t length) {
        // The body is appended up to limit bytes in all, and returning false ends the read once
        // the limit is reached.
        recorded.body.append(data, std::min(length, limit - recorded.body.size()));
        return recorded.body.size() < limit;
      });
    }
  }
  return recorded;
}

std::string RecordedRequest::header(std::string_view name) const {
  const auto found = headers.find(std::string(name));
  // An absent header gives the empty string, which cannot be told apart from an empty value.
  return found == headers.end() ? std::string() : found->second;
}

std::optional<std::string> RecordedRequest::field(std::string_view name) const {
  // Finds the first part with the name; a file part of that name gives empty text.
  const auto found = std::find_if(parts.begin(), parts.end(),
                                  [&](const RecordedPart& part) { return part.name == name; });
  if (found == parts.end()) return std::nullopt;
  return found->text;
}

}  // namespace tallisk::standin
