// Gzip streams (one member, as `gzip -9` writes it) for compressing export files, and the
// reader that checks them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace tallisk::crypto {

// Compresses at level 9 into a single member with a fixed header: no name, no time stamp.
// Move-only. Once a call has failed, or finish() has run, every later call fails.
class GzipEncoder {
 public:
  GzipEncoder();
  ~GzipEncoder();
  GzipEncoder(GzipEncoder&&) noexcept;
  GzipEncoder& operator=(GzipEncoder&&) noexcept;

  Result<Done, std::string> write(std::span<const std::uint8_t> data);
  // The whole stream: header, compressed data and trailer.
  Result<std::vector<std::uint8_t>, std::string> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Decodes the first member, checking its header, data, CRC-32 and length; bytes after that
// member are ignored. Data that inflates to more than max_size bytes fails once it gets there,
// without taking more memory.
Result<std::vector<std::uint8_t>, std::string> gunzip(std::span<const std::uint8_t> stream,
                                                      std::size_t max_size = SIZE_MAX);

}  // namespace tallisk::crypto
