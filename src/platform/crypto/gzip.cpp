#include "platform/crypto/gzip.hpp"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>

namespace tallisk::crypto {
namespace {

// Magic, deflate, no flags, no time stamp, "maximum compression", unknown OS.
constexpr std::array<std::uint8_t, 10> kHeader = {0x1f, 0x8b, 0x08, 0x00, 0x00,
                                                  0x00, 0x00, 0x00, 0x02, 0xff};
constexpr std::size_t kTrailerSize = 8;
constexpr std::size_t kMinGrowth = 64 * 1024;
// Deflate's worst-case expansion ratio: a larger size claimed by a trailer is not believed.
constexpr std::size_t kMaxInflateRatio = 1032;

constexpr std::uint8_t kFlagHeaderCrc = 0x02;
constexpr std::uint8_t kFlagExtra = 0x04;
constexpr std::uint8_t kFlagName = 0x08;
constexpr std::uint8_t kFlagComment = 0x10;
constexpr std::uint8_t kFlagsReserved = 0xe0;

constexpr char kEndOfFile[] = "unexpected end of file";

std::string zlib_error(const z_stream& z, int code) {
  return z.msg != nullptr ? std::string(z.msg) : std::string(zError(code));
}

// zlib counts in uInt; anything longer is fed in pieces.
uInt piece_size(std::size_t remaining) {
  return static_cast<uInt>(std::min<std::size_t>(remaining, UINT_MAX));
}

// A byte buffer of which the first `used` bytes hold output; the rest is room for zlib.
struct Output {
  std::vector<std::uint8_t> bytes;
  std::size_t used = 0;

  // Points zlib at the free room, growing geometrically so appends stay linear, but never
  // beyond `limit` bytes in all.
  void offer(z_stream& z, std::size_t limit = SIZE_MAX) {
    if (used == bytes.size()) {
      bytes.resize(std::min(std::max(bytes.size() * 2, used + kMinGrowth), limit));
    }
    z.next_out = bytes.data() + used;
    z.avail_out = piece_size(bytes.size() - used);
  }
  void take(const z_stream& z) { used = static_cast<std::size_t>(z.next_out - bytes.data()); }
  std::vector<std::uint8_t> release() {
    bytes.resize(used);
    return std::move(bytes);
  }
};

void put_le32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

std::uint32_t get_le32(std::span<const std::uint8_t> at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

// Where the deflate data of the member at the start of the stream begins.
Result<std::size_t, std::string> skip_header(std::span<const std::uint8_t> stream) {
  if ((!stream.empty() && stream[0] != 0x1f) || (stream.size() > 1 && stream[1] != 0x8b)) {
    return fail("invalid gzip header");
  }
  if (stream.size() > 2 && stream[2] != 0x08) {
    return fail("unknown compression method");
  }
  if (stream.size() < kHeader.size()) {
    return fail(kEndOfFile);
  }
  const std::uint8_t flags = stream[3];
  if ((flags & kFlagsReserved) != 0) {
    return fail("unknown header flags set");
  }
  std::size_t at = kHeader.size();
  if ((flags & kFlagExtra) != 0) {
    if (stream.size() - at < 2) {
      return fail(kEndOfFile);
    }
    const std::size_t extra = stream[at] | static_cast<std::size_t>(stream[at + 1]) << 8;
    at += 2;
    if (stream.size() - at < extra) {
      return fail(kEndOfFile);
    }
    at += extra;
  }
  // The name and the comment are zero-terminated.
  for (const std::uint8_t flag : {kFlagName, kFlagComment}) {
    if ((flags & flag) != 0) {
      const auto zero =
          std::find(stream.begin() + static_cast<std::ptrdiff_t>(at), stream.end(), 0);
      if (zero == stream.end()) {
        return fail(kEndOfFile);
      }
      at = static_cast<std::size_t>(zero - stream.begin()) + 1;
    }
  }
  if ((flags & kFlagHeaderCrc) != 0) {
    if (stream.size() - at < 2) {
      return fail(kEndOfFile);
    }
    const std::uint32_t expected = stream[at] | static_cast<std::uint32_t>(stream[at + 1]) << 8;
    if ((crc32_of(stream.first(at)) & 0xffff) != expected) {
      return fail("header crc mismatch");
    }
    at += 2;
  }
  return at;
}

// A first guess at the decoded size: the length in the trailer, if the stream ends with this
// member, within what deflate could possibly produce.
std::size_t size_guess(std::span<const std::uint8_t> stream) {
  const std::size_t claimed = get_le32(stream.last(4));
  return std::min(claimed, stream.size() * kMaxInflateRatio);
}

class Inflater {
 public:
  Inflater() : status_(inflateInit2(&z_, -MAX_WBITS)) {}
  ~Inflater() {
    if (status_ == Z_OK) {
      inflateEnd(&z_);
    }
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  int status() const { return status_; }
  z_stream& stream() { return z_; }

 private:
  z_stream z_{};
  int status_;
};

}  // namespace

struct GzipEncoder::State {
  z_stream z{};
  Output out;
  std::uint32_t crc = 0;     // zlib's starting value
  std::uint32_t length = 0;  // modulo 2^32, as the trailer stores it
  bool deflating = false;
  // Set once the stream is unusable; every later call reports it.
  std::string error;

  State() {
    out.bytes.assign(kHeader.begin(), kHeader.end());
    out.used = kHeader.size();
    const int status = deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    deflating = status == Z_OK;
    if (!deflating) {
      error = zlib_error(z, status);
    }
  }
  ~State() {
    if (deflating) {
      deflateEnd(&z);
    }
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // One deflate call with room for its output.
  int step(int flush) {
    out.offer(z);
    const int status = deflate(&z, flush);
    out.take(z);
    return status;
  }

  void stop(std::string why) {
    error = std::move(why);
    deflateEnd(&z);
    deflating = false;
  }
};

GzipEncoder::GzipEncoder() : state_(std::make_unique<State>()) {}
GzipEncoder::~GzipEncoder() = default;
GzipEncoder::GzipEncoder(GzipEncoder&&) noexcept = default;
GzipEncoder& GzipEncoder::operator=(GzipEncoder&&) noexcept = default;

Result<Done, std::string> GzipEncoder::write(std::span<const std::uint8_t> data) {
  State& s = *state_;
  if (!s.deflating) {
    return fail(s.error);
  }
  if (data.empty()) {
    return Done{};  // also keeps a null pointer away from crc32_z, which would reset the sum
  }
  // Deflate reads straight from the caller's buffer: no copy of the input.
  s.z.next_in = data.data();
  const std::uint8_t* const end = data.data() + data.size();
  while (s.z.next_in != end) {
    s.z.avail_in = piece_size(static_cast<std::size_t>(end - s.z.next_in));
    const int status = s.step(Z_NO_FLUSH);
    if (status != Z_OK) {
      s.stop(zlib_error(s.z, status));
      return fail(s.error);
    }
  }
  s.z.avail_in = 0;
  s.crc = static_cast<std::uint32_t>(crc32_z(s.crc, data.data(), data.size()));
  s.length += static_cast<std::uint32_t>(data.size());
  return Done{};
}

Result<std::vector<std::uint8_t>, std::string> GzipEncoder::finish() {
  State& s = *state_;
  if (!s.deflating) {
    return fail(s.error);
  }
  int status = Z_OK;
  while (status == Z_OK) {
    status = s.step(Z_FINISH);
  }
  if (status != Z_STREAM_END) {
    s.stop(zlib_error(s.z, status));
    return fail(s.error);
  }
  s.stop("gzip stream already finished");
  std::vector<std::uint8_t> stream = s.out.release();
  put_le32(stream, s.crc);
  put_le32(stream, s.length);
  return stream;
}

Result<std::vector<std::uint8_t>, std::string> gunzip(std::span<const std::uint8_t> stream,
                                                      std::size_t max_size) {
  auto data_start = skip_header(stream);
  if (!data_start) {
    return fail(data_start.error());
  }
  Inflater inflater;
  z_stream& z = inflater.stream();
  if (inflater.status() != Z_OK) {
    return fail(zlib_error(z, inflater.status()));
  }
  // One byte of room past the limit tells a stream that goes beyond it.
  const std::size_t limit = max_size == SIZE_MAX ? SIZE_MAX : max_size + 1;
  Output out;
  out.bytes.resize(std::min(std::max(size_guess(stream), kMinGrowth), limit));
  z.next_in = stream.data() + *data_start;
  const std::uint8_t* const end = stream.data() + stream.size();
  for (;;) {
    z.avail_in = piece_size(static_cast<std::size_t>(end - z.next_in));
    out.offer(z, limit);
    const int status = inflate(&z, Z_NO_FLUSH);
    out.take(z);
    if (out.used > max_size) {
      return fail("inflated data larger than " + std::to_string(max_size) + " bytes");
    }
    if (status == Z_STREAM_END) {
      break;
    }
    // With room to write, no progress means the input ran out before the end of the data.
    if (status == Z_BUF_ERROR) {
      return fail(kEndOfFile);
    }
    if (status != Z_OK) {
      return fail(zlib_error(z, status));
    }
  }
  const auto trailer = stream.subspan(static_cast<std::size_t>(z.next_in - stream.data()));
  if (trailer.size() < kTrailerSize) {
    return fail(kEndOfFile);
  }
  std::vector<std::uint8_t> decoded = out.release();
  if (get_le32(trailer) != crc32_of(decoded)) {
    return fail("incorrect data check");
  }
  if (get_le32(trailer.subspan(4)) != static_cast<std::uint32_t>(decoded.size())) {
    return fail("incorrect length check");
  }
  return decoded;
}

}  // namespace tallisk::crypto
