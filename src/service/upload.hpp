// Sending one submission document to the marking service as a multipart form, with progress
// reported over a channel while the body goes out.
#pragma once

#include "platform/async/channel.hpp"
#include "platform/result.hpp"

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <stop_token>
#include <string>

namespace tallisk::service {

// Bytes of the file handed to the HTTP client so far, and the file's length.
struct UploadProgress {
  std::uint64_t sent = 0;
  std::uint64_t total = 0;

  friend bool operator==(const UploadProgress&, const UploadProgress&) = default;
};

// The file part's bytes, read in chunks of at most 4096 bytes as the HTTP client asks for them,
// with a progress pair sent after every chunk. Called on the client's transfer thread.
class UploadProgressStream {
 public:
  static constexpr std::size_t chunk_capacity = 4096;

  // Takes ownership of the open descriptor.
  UploadProgressStream(int fd, async::Sender<UploadProgress> progress, std::uint64_t total);
  ~UploadProgressStream();
  UploadProgressStream(const UploadProgressStream&) = delete;
  UploadProgressStream& operator=(const UploadProgressStream&) = delete;

  // Fills the front of `out` with the next chunk: its length, 0 once `total` bytes have gone out
  // (or the file failed before), or the error's text, after which the file is closed. Bytes past
  // `total` are never read; a file that ends before `total` fails.
  Result<std::size_t, std::string> next_chunk(std::span<char> out);

  std::uint64_t total() const { return total_; }

 private:
  void close_file();

  int fd_;
  async::Sender<UploadProgress> progress_;
  std::uint64_t sent_ = 0;
  std::uint64_t total_;
};

// Runs to its end unless a stop is asked on `stop`: opens and measures the file, then posts the
// form ("payload" JSON text first, "file" second) to `url` with the key as "x-api-key". The file
// part holds the measured length and no more; a file that ends before it fails the request. Only a
// document that adding would take is opened: a regular file, not a link, of an accepted kind
// and size; anything else fails as a file that cannot be opened. Its last pair tells the
// outcome: (total, total) on success, (0, total) when the payload could not be written, the
// request failed or the status was not 2xx, (0, 0) when the file could not be opened or
// measured; each failure also writes one line to standard error. A stop ends the transfer in
// flight at once, as a failed request.
asio::awaitable<void> upload_file_task(std::string path, std::string url, std::string api_key,
                                       nlohmann::json payload,
                                       async::Sender<UploadProgress> progress,
                                       std::stop_token stop);

// UI thread. Starts upload_file_task detached on the worker thread and returns at once; the
// channel ends after the task and the HTTP client are both done with it. Dropping the receiver does
// not stop the upload; a stop asked on `stop`, from any thread, does.
async::Receiver<UploadProgress> spawn_upload_task(std::string path, std::string url,
                                                  std::string api_key, nlohmann::json payload,
                                                  std::stop_token stop = {});

}  // namespace tallisk::service
