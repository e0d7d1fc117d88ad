/*
 * Tests the gzip encoder and reader against each other and against zlib's own gzip writer and
 * reader: the fixed header and trailer, byte-identical deflate output, foreign headers, trailing
 * bytes, damage, truncation and the size limit. Helpers build deterministic sample data, run an
 * encoder to completion and read little-endian trailer fields.
 */
#include "platform/crypto/gzip.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string_view>

namespace tallisk::crypto {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Text-like data that compresses, with enough variety to use many deflate codes.
Bytes sample(std::size_t length) {
  // A fixed seed makes every run produce the same bytes, so a failure reproduces.
  std::mt19937 generator(7);
  std::uniform_int_distribution<int> word(0, 40);
  Bytes out;
  out.reserve(length);
  while (out.size() < length) {
    // About 8 in 41 draws give a space; otherwise a second draw picks the letter, so words vary in
    // length.
    out.push_back(
        static_cast<std::uint8_t>(word(generator) < 8 ? ' ' : 'a' + word(generator) % 26));
  }
  return out;
}

Bytes gzip(const Bytes& input) {
  GzipEncoder encoder;
  auto written = encoder.write(input);
  EXPECT_TRUE(written) << written.error();
  auto stream = encoder.finish();
  EXPECT_TRUE(stream) << stream.error();
  return stream ? *stream : Bytes{};
}

std::uint32_t le32(const Bytes& bytes, std::size_t at) {
  // The top byte is widened before the shift by 24, since a byte promoted to int and shifted that
  // far could overflow.
  return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                    static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// zlib's own gzip writer, optionally with header fields our encoder never writes.
Bytes zlib_gzip(const Bytes& input, gz_header* header = nullptr) {
  z_stream z{};
  // 16 + MAX_WBITS asks zlib for a gzip wrapper; level 9, memory level 8 and the default strategy
  // are the settings the encoder's output is compared against.
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  if (header != nullptr) {
    EXPECT_EQ(deflateSetHeader(&z, header), Z_OK);
  }
  Bytes out(deflateBound(&z, input.size()) + 256);
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// zlib's own gzip reader.
Bytes zlib_gunzip(const Bytes& stream, std::size_t expected_size) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
  // One spare byte keeps the buffer non-empty for empty input and lets a longer result show up as
  // a size mismatch.
  Bytes out(expected_size + 1);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END) << (z.msg != nullptr ? z.msg : "");
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

TEST(GzipEncoder, WritesTheFixedHeaderAndTheTrailer) {
  for (const Bytes& input : {Bytes{}, bytes_of("hello, hello, hello"), sample(100000)}) {
    SCOPED_TRACE(input.size());
    const Bytes stream = gzip(input);
    // Ten header bytes, at least two bytes of deflate data and the eight-byte trailer.
    ASSERT_GE(stream.size(), 20u);
    EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 10),
              (Bytes{0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xff}));
    const std::size_t trailer = stream.size() - 8;
    // The trailer holds the CRC-32 of the uncompressed input, then its length, both little-endian.
    EXPECT_EQ(le32(stream, trailer), crc32_z(0, input.data(), input.size()));
    EXPECT_EQ(le32(stream, trailer + 4), input.size());
  }
}

// 20 bytes are the 10-byte header, 2 bytes of deflate data and the 8-byte trailer.
TEST(GzipEncoder, EmptyInputGivesTheTwentyByteStream) { EXPECT_EQ(gzip({}).size(), 20u); }

TEST(GzipEncoder, CompressesExactlyAsZlibAtLevelNine) {
  // Same settings as zlib's gzip mode at level 9, so the deflate data must match byte for byte.
  const Bytes input = sample(300000);
  const Bytes ours = gzip(input);
  const Bytes theirs = zlib_gzip(input);
  ASSERT_GT(theirs.size(), 18u);
  // Only the deflate bodies are compared, skipping each 10-byte header and 8-byte trailer; the
  // assertion above keeps zlib's slice in range.
  EXPECT_EQ(Bytes(ours.begin() + 10, ours.end() - 8), Bytes(theirs.begin() + 10, theirs.end() - 8));
}

TEST(GzipEncoder, StreamsAcrossManyWrites) {
  const Bytes input = sample(200000);
  GzipEncoder encoder;
  // 7777 does not divide 200000, so 25 full chunks are followed by a 5575-byte tail.
  for (std::size_t at = 0; at < input.size(); at += 7777) {
    const std::size_t length = std::min<std::size_t>(7777, input.size() - at);
    ASSERT_TRUE(encoder.write(std::span(input).subspan(at, length)));
    // Empty writes between chunks must succeed and change nothing.
    ASSERT_TRUE(encoder.write({}));
  }
  const auto stream = encoder.finish();
  ASSERT_TRUE(stream);
  EXPECT_EQ(*gunzip(*stream), input);
}

TEST(GzipEncoder, RefusesUseAfterFinish) {
  GzipEncoder encoder;
  // finish() on an unused encoder succeeds with the empty stream; afterwards both calls are
  // refused.
  ASSERT_TRUE(encoder.finish());
  EXPECT_FALSE(encoder.write(bytes_of("late")));
  EXPECT_FALSE(encoder.finish());
}

TEST(Gzip, RoundTrips) {
  for (const Bytes& input : {Bytes{}, bytes_of("x"), sample(1000), sample(1 << 20)}) {
    SCOPED_TRACE(input.size());
    const Bytes stream = gzip(input);
    const auto decoded = gunzip(stream);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, input);
    EXPECT_EQ(zlib_gunzip(stream, input.size()), input);
  }
}

TEST(Gunzip, ReadsZlibStreamsWithOptionalHeaderFields) {
  const Bytes input = sample(5000);
  char name[] = "export.json";
  char comment[] = "made elsewhere";
  Bytef extra[] = {'A', 'B', 2, 0, 'x', 'y'};
  gz_header header{};
  header.name = reinterpret_cast<Bytef*>(name);
  header.comment = reinterpret_cast<Bytef*>(comment);
  header.extra = extra;
  header.extra_len = sizeof extra;
  // Setting hcrc adds a header CRC, so name, comment, extra field and header CRC are all written.
  header.hcrc = 1;
  header.time = 1700000000;
  header.os = 3;

  // Runs once with zlib's plain header and once with all those fields.
  for (gz_header* fields : {static_cast<gz_header*>(nullptr), &header}) {
    const Bytes stream = zlib_gzip(input, fields);
    const auto decoded = gunzip(stream);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, input);
  }
}

TEST(Gunzip, IgnoresBytesAfterTheFirstMember) {
  Bytes stream = gzip(bytes_of("first"));
  const Bytes second = gzip(bytes_of("second"));
  stream.insert(stream.end(), second.begin(), second.end());
  stream.push_back(0x00);
  EXPECT_EQ(*gunzip(stream), bytes_of("first"));
}

TEST(Gunzip, RefusesDamagedStreams) {
  const Bytes good = gzip(sample(4000));
  const std::size_t trailer = good.size() - 8;
  struct Damage {
    const char* name;
    std::size_t at;
    std::uint8_t flip;
    const char* error;  // nullptr: any failure will do
  };
  // The data case flips a bit midway through the deflate body, which may fail during inflation or
  // only at the CRC check, so its text is not pinned.
  const Damage cases[] = {
      {"magic", 0, 0xff, "invalid gzip header"},
      {"method", 2, 0x01, "unknown compression method"},
      {"reserved flag", 3, 0x80, "unknown header flags set"},
      {"data", 10 + (trailer - 10) / 2, 0x10, nullptr},
      {"crc", trailer, 0x01, "incorrect data check"},
      {"length", trailer + 4, 0x01, "incorrect length check"},
  };
  for (const auto& damage : cases) {
    SCOPED_TRACE(damage.name);
    Bytes stream = good;
    stream[damage.at] ^= damage.flip;
    const auto decoded = gunzip(stream);
    ASSERT_FALSE(decoded);
    if (damage.error != nullptr) {
      EXPECT_EQ(decoded.error(), damage.error);
    }
  }
}

TEST(Gunzip, RefusesEveryTruncation) {
  const Bytes good = gzip(sample(3000));
  // Every proper prefix, from empty up to one byte short, must fail with the same end-of-file
  // text.
  for (std::size_t length = 0; length < good.size(); ++length) {
    SCOPED_TRACE(length);
    const auto decoded = gunzip(std::span(good).first(length));
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), "unexpected end of file");
  }
}

TEST(Gunzip, RefusesRawDeflateWithoutHeader) {
  const Bytes good = gzip(bytes_of("no header here"));
  // Dropping the 10-byte header leaves raw deflate data followed by the trailer.
  const auto decoded = gunzip(std::span(good).subspan(10));
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "invalid gzip header");
}

TEST(Gunzip, RefusesAWrongHeaderCrc) {
  gz_header header{};
  header.hcrc = 1;
  // With only hcrc set the header has no name, comment or extra field, so its two CRC bytes start
  // right at offset 10.
  Bytes stream = zlib_gzip(bytes_of("checked header"), &header);
  stream[10] ^= 0x01;  // first byte of the header CRC
  const auto decoded = gunzip(stream);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "header crc mismatch");
}

// Data that compresses well: the limit, not the trailer's claim, bounds what is decoded.
TEST(Gunzip, StopsAtTheSizeLimit) {
  const Bytes input(300000, 'z');
  const Bytes stream = gzip(input);
  // The limit is inclusive: exactly the inflated size succeeds, as do larger limits.
  for (const std::size_t max_size : {input.size(), input.size() + 1, std::size_t{1} << 30}) {
    SCOPED_TRACE(max_size);
    const auto decoded = gunzip(stream, max_size);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, input);
  }
  // Zero, a small limit and one byte under the size all fail, with the limit quoted in the error.
  for (const std::size_t max_size : {std::size_t{0}, std::size_t{4096}, input.size() - 1}) {
    SCOPED_TRACE(max_size);
    const auto decoded = gunzip(stream, max_size);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), "inflated data larger than " + std::to_string(max_size) + " bytes");
  }
}

}  // namespace
}  // namespace tallisk::crypto
