#include "service/upload.hpp"

#include "model/documents.hpp"
#include "platform/async/run_blocking.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/worker.hpp"
#include "platform/crypto/random.hpp"
#include "platform/fs/files.hpp"
#include "platform/http/client.hpp"
#include "platform/log/log.hpp"
#include "platform/text/escape.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include <unistd.h>

namespace tallisk::service {

UploadProgressStream::UploadProgressStream(int fd, async::Sender<UploadProgress> progress,
                                           std::uint64_t total)
    : fd_(fd), progress_(std::move(progress)), total_(total) {}

UploadProgressStream::~UploadProgressStream() { close_file(); }

void UploadProgressStream::close_file() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

Result<std::size_t, std::string> UploadProgressStream::next_chunk(std::span<char> out) {
  if (fd_ < 0) {
    return std::size_t{0};
  }
  // Only the measured length goes out: bytes added since are left unread, so the form stays
  // within what the size check let through.
  const std::uint64_t left = total_ - sent_;
  if (left == 0) {
    close_file();
    return std::size_t{0};
  }
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>({out.size(), chunk_capacity, left}));
  ssize_t got = 0;
  do {
    got = ::read(fd_, out.data(), wanted);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    const int error = errno;
    close_file();
    return fail(fs::io_error_text(error));
  }
  if (got == 0) {
    // A short body would reach the service as a whole document.
    close_file();
    return fail(fmt::format("the file shrank while it was sent: it ended after {} of {} bytes",
                            sent_, total_));
  }
  sent_ += static_cast<std::uint64_t>(got);
  // Nobody listening any more is fine: the upload goes on regardless.
  progress_.send({.sent = sent_, .total = total_});
  return static_cast<std::size_t>(got);
}

namespace {

// The whole form in order: the text before the file's bytes, the file, the closing delimiter.
class FormBody {
 public:
  FormBody(std::string head, std::unique_ptr<UploadProgressStream> file, std::string tail)
      : head_(std::move(head)), file_(std::move(file)), tail_(std::move(tail)) {}

  Result<std::size_t, std::string> next(std::span<char> out) {
    if (head_sent_ < head_.size()) {
      return copy_from(head_, head_sent_, out);
    }
    if (file_) {
      // Several reads of at most one chunk each fill the client's buffer, so that the bytes go
      // out in large sends while progress still comes chunk by chunk.
      std::size_t filled = 0;
      while (filled < out.size()) {
        Result<std::size_t, std::string> chunk = file_->next_chunk(out.subspan(filled));
        if (!chunk) return chunk;
        if (*chunk == 0) {
          // Done with the file: its progress sender goes with it.
          file_.reset();
          break;
        }
        filled += *chunk;
      }
      if (filled > 0) return filled;
    }
    return copy_from(tail_, tail_sent_, out);
  }

 private:
  static std::size_t copy_from(const std::string& text, std::size_t& done, std::span<char> out) {
    const std::size_t n = std::min(out.size(), text.size() - done);
    std::memcpy(out.data(), text.data() + done, n);
    done += n;
    return n;
  }

  std::string head_;
  std::size_t head_sent_ = 0;
  std::unique_ptr<UploadProgressStream> file_;
  std::string tail_;
  std::size_t tail_sent_ = 0;
};

// Blocking pool. The error is the whole line to log. Only what adding a document would have
// taken is sent: the row's path may have been swapped for a link, a FIFO or a device since, or
// come from someone else's project file.
Result<std::unique_ptr<UploadProgressStream>, std::string> open_file_stream(
    const std::string& path, async::Sender<UploadProgress> progress) {
  if (!has_accepted_extension(std::filesystem::path(path).filename().native())) {
    return fail(std::string("open error: not an accepted kind of document"));
  }
  auto opened = fs::open_regular(path, fs::Links::refuse, max_document_bytes);
  if (!opened) {
    const std::string_view stage =
        opened.error().stage == fs::OpenError::Stage::open ? "open" : "metadata";
    return fail(fmt::format("{} error: {}", stage, opened.error().error.text));
  }
  return std::make_unique<UploadProgressStream>(opened->file.release(), std::move(progress),
                                                opened->size);
}

// No blanks, keys in the object's own order; text that is not UTF-8 cannot be written.
Result<std::string, std::string> compact_json(const nlohmann::json& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string(e.what()));
  }
}

std::string random_boundary() {
  std::array<std::uint8_t, 16> bytes{};
  crypto::random_bytes(bytes);
  std::string boundary = "tallisk-";
  for (std::uint8_t byte : bytes) {
    boundary += fmt::format("{:02x}", byte);
  }
  return boundary;
}

// As browsers write names into a form's headers: quotes and line breaks percent-encoded.
std::string quoted_form_name(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    switch (c) {
      case '"': out += "%22"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      default: out += c;
    }
  }
  return out + '"';
}

}  // namespace

asio::awaitable<void> upload_file_task(std::string path, std::string url, std::string api_key,
                                       nlohmann::json payload,
                                       async::Sender<UploadProgress> progress,
                                       std::stop_token stop) {
  auto open_job = [path, stream_progress = progress] {
    return open_file_stream(path, stream_progress);
  };
  Result<std::unique_ptr<UploadProgressStream>, std::string> opened =
      co_await async::run_blocking(std::move(open_job));
  if (!opened) {
    log::err(opened.error());
    progress.send({.sent = 0, .total = 0});
    co_return;
  }
  const std::uint64_t total = (*opened)->total();
  const UploadProgress failed{.sent = 0, .total = total};

  Result<std::string, std::string> payload_text = compact_json(payload);
  if (!payload_text) {
    log::err("failed to serialize payload: {}", payload_text.error());
    progress.send(failed);
    co_return;
  }

  std::string file_name = fs::file_name(path);
  if (file_name.empty()) {
    file_name = "file.bin";
  }
  const std::string boundary = random_boundary();
  std::string head =
      "--" + boundary + "\r\nContent-Disposition: form-data; name=\"payload\"\r\n\r\n" +
      *payload_text + "\r\n--" + boundary +
      "\r\nContent-Disposition: form-data; name=\"file\"; filename=" + quoted_form_name(file_name) +
      "\r\n\r\n";
  auto body = std::make_shared<FormBody>(std::move(head), std::move(*opened),
                                         "\r\n--" + boundary + "--\r\n");

  http::Request request{
      .method = "POST",
      .url = std::move(url),
      .headers = {{"x-api-key", std::move(api_key)},
                  {"Content-Type", "multipart/form-data; boundary=" + boundary}},
      .body_reader = [body = std::move(body)](std::span<char> out) { return body->next(out); },
      .stop = std::move(stop),
  };
  // Each upload has a client of its own, so no connection is shared with other calls.
  http::Client client;
  Result<http::Response, http::Error> sent = co_await client.send(std::move(request));
  if (!sent) {
    log::err("upload error: {}", text::escape_controls(sent.error().display_text()));
    progress.send(failed);
    co_return;
  }
  if (sent->status < 200 || sent->status > 299) {
    log::err("server responded: {} {}", sent->status, http::reason_phrase(sent->status));
    progress.send(failed);
    co_return;
  }
  progress.send({.sent = total, .total = total});
}

async::Receiver<UploadProgress> spawn_upload_task(std::string path, std::string url,
                                                  std::string api_key, nlohmann::json payload,
                                                  std::stop_token stop) {
  auto [sender, receiver] = async::make_channel<UploadProgress>();
  async::spawn_detached(upload_file_task(std::move(path), std::move(url), std::move(api_key),
                                         std::move(payload), std::move(sender), std::move(stop)),
                        async::worker_context().get_executor());
  return std::move(receiver);
}

}  // namespace tallisk::service
