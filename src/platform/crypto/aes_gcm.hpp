// Authenticated encryption of whole buffers with AES-256-GCM: 12-byte nonce, 16-byte tag
// stored after the ciphertext, no associated data.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <openssl/types.h>

#include "platform/result.hpp"

namespace tallisk::crypto {

using Key = std::array<std::uint8_t, 32>;
using Nonce = std::array<std::uint8_t, 12>;

inline constexpr std::size_t kGcmTagSize = 16;

// Move-only. Holds its own copy of the key, wiped when the object dies.
class AesGcm {
 public:
  static Result<AesGcm, std::string> create(const Key& key);

  // Ciphertext followed by the 16-byte tag.
  Result<std::vector<std::uint8_t>, std::string> seal(
      const Nonce& nonce, std::span<const std::uint8_t> plaintext) const;
  // Takes ciphertext followed by the tag. Gives the plaintext only once the tag verifies;
  // on any failure nothing decrypted survives.
  Result<std::vector<std::uint8_t>, std::string> open(
      const Nonce& nonce, std::span<const std::uint8_t> ciphertext_and_tag) const;

 private:
  struct KeyWipe {
    void operator()(Key* key) const;
  };
  struct CipherFree {
    void operator()(EVP_CIPHER* cipher) const;
  };

  AesGcm(std::unique_ptr<Key, KeyWipe> key, std::unique_ptr<EVP_CIPHER, CipherFree> cipher);

  // On the heap so that moving the object hands over the one copy instead of leaving another.
  std::unique_ptr<Key, KeyWipe> key_;
  std::unique_ptr<EVP_CIPHER, CipherFree> cipher_;
};

}  // namespace tallisk::crypto
