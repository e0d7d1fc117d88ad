/*
 * Checks AesGcm against published known answers, round trips across many lengths, use after a
 * move, and rejection of damaged, mismatched or too-short input. Each test builds a cipher through
 * make_cipher, seals with seal and reads back with open. The sealed layout is the ciphertext
 * followed by a 16-byte tag.
 */
#include "platform/crypto/aes_gcm.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/crypto/random.hpp"

namespace tallisk::crypto {
namespace {

std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  // Reads two hex digits per byte; a trailing odd digit is ignored, and an empty string gives no
  // bytes.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

template <std::size_t N>
std::array<std::uint8_t, N> array_from_hex(std::string_view hex) {
  const auto bytes = from_hex(hex);
  // Any bytes the hex does not supply stay zero.
  std::array<std::uint8_t, N> out{};
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

Key random_key() {
  Key key{};
  random_bytes(key);
  return key;
}

Nonce random_nonce() {
  Nonce nonce{};
  random_bytes(nonce);
  return nonce;
}

AesGcm make_cipher(const Key& key) {
  auto cipher = AesGcm::create(key);
  // A failed create shows its message as a non-fatal failure.
  EXPECT_TRUE(cipher) << cipher.error();
  return std::move(cipher).value();
}

struct KnownAnswer {
  const char* name;
  std::string_view key;
  std::string_view nonce;
  std::string_view plaintext;
  std::string_view sealed;  // ciphertext, then tag
};

// Test cases 13 and 15 of the original GCM submission (256-bit key, 96-bit IV, no AAD).
const KnownAnswer kKnownAnswers[] = {
    {"empty plaintext", "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"four blocks", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
     "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
     "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
     "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad"
     "b094dac5d93471bdec1a502270e3cc6c"},
};

// Each vector is checked both ways: sealing must give the published bytes, and opening them must
// give the plaintext back. The empty case checks a tag over no data.
TEST(AesGcm, MatchesPublishedVectors) {
  for (const auto& vector : kKnownAnswers) {
    SCOPED_TRACE(vector.name);
    const auto cipher = make_cipher(array_from_hex<32>(vector.key));
    const auto nonce = array_from_hex<12>(vector.nonce);
    const auto sealed = cipher.seal(nonce, from_hex(vector.plaintext));
    ASSERT_TRUE(sealed) << sealed.error();
    EXPECT_EQ(*sealed, from_hex(vector.sealed));
    const auto opened = cipher.open(nonce, from_hex(vector.sealed));
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, from_hex(vector.plaintext));
  }
}

TEST(AesGcm, RoundTripsAnyLength) {
  const auto cipher = make_cipher(random_key());
  // Lengths surround the 16-byte block size (15, 16, 17), plus 0, 1000 and a 1,048,576-byte
  // buffer. For 17 bytes the sealed output is 17 + 16 = 33 bytes.
  for (const std::size_t length : {0u, 1u, 15u, 16u, 17u, 1000u, 1u << 20}) {
    SCOPED_TRACE(length);
    std::vector<std::uint8_t> plaintext(length);
    random_bytes(plaintext);
    const auto nonce = random_nonce();
    const auto sealed = cipher.seal(nonce, plaintext);
    ASSERT_TRUE(sealed) << sealed.error();
    EXPECT_EQ(sealed->size(), length + kGcmTagSize);
    const auto opened = cipher.open(nonce, *sealed);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, plaintext);
  }
}

TEST(AesGcm, StillWorksAfterAMove) {
  const Key key = random_key();
  const Nonce nonce = random_nonce();
  const std::vector<std::uint8_t> plaintext = {1, 2, 3};
  auto first = make_cipher(key);
  // The key lives on the heap, so the move hands it to moved. A fresh cipher built from the same
  // key must open what moved sealed.
  const AesGcm moved = std::move(first);
  const auto sealed = moved.seal(nonce, plaintext);
  ASSERT_TRUE(sealed);
  EXPECT_EQ(*make_cipher(key).open(nonce, *sealed), plaintext);
}

TEST(AesGcm, RejectsAnyFlippedByteInCiphertextOrTag) {
  const auto cipher = make_cipher(random_key());
  const auto nonce = random_nonce();
  // 24 bytes seal to 40, so each of the 40 positions, ciphertext and tag alike, is flipped once.
  const std::vector<std::uint8_t> plaintext(24, 0x5a);
  const auto sealed = *cipher.seal(nonce, plaintext);
  for (std::size_t at = 0; at < sealed.size(); ++at) {
    SCOPED_TRACE(at);
    auto damaged = sealed;
    damaged[at] ^= 0x01;
    const auto opened = cipher.open(nonce, damaged);
    ASSERT_FALSE(opened);
    // Damaged input gets through every OpenSSL call until the tag check in finish, so the error is
    // the authentication one.
    EXPECT_EQ(opened.error(), "authentication failed");
  }
}

TEST(AesGcm, RejectsTheWrongKeyOrNonce) {
  const auto key = random_key();
  const auto nonce = random_nonce();
  const std::vector<std::uint8_t> plaintext = {'s', 'e', 'c', 'r', 'e', 't'};
  const auto sealed = *make_cipher(key).seal(nonce, plaintext);

  auto other_key = key;
  // Flipping the top bit of the last key byte, or the low bit of the first nonce byte, must each
  // make open fail.
  other_key[31] ^= 0x80;
  EXPECT_FALSE(make_cipher(other_key).open(nonce, sealed));
  auto other_nonce = nonce;
  other_nonce[0] ^= 0x01;
  EXPECT_FALSE(make_cipher(key).open(other_nonce, sealed));
}

TEST(AesGcm, RejectsInputShorterThanTheTag) {
  const auto cipher = make_cipher(random_key());
  // Lengths 0 to 15 are all rejected by the size check before any cipher setup, each with that
  // check's own message.
  for (std::size_t length = 0; length < kGcmTagSize; ++length) {
    SCOPED_TRACE(length);
    const std::vector<std::uint8_t> input(length, 0);
    const auto opened = cipher.open(random_nonce(), input);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "ciphertext too short");
  }
}

}  // namespace
}  // namespace tallisk::crypto
