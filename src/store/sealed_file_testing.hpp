// Test support: opens a sealed file with the raw cipher, apart from the code under test, so the
// tests check the file layout itself.
#pragma once

#include "platform/crypto/aes_gcm.hpp"
#include "platform/result.hpp"
#include "store/file_key.hpp"
#include "store/sealed.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tallisk::store::testing {

using Bytes = std::vector<std::uint8_t>;

inline Result<Bytes, std::string> decrypt(const Bytes& file) {
  crypto::Nonce nonce;
  std::copy_n(file.begin(), nonce.size(), nonce.begin());
  return crypto::AesGcm::create(FILE_KEY.bytes())->open(nonce, std::span(file).subspan(nonce_size));
}

// The line a failed decryption of `file` prints.
inline std::string decryption_line(const Bytes& file) {
  return "Decryption/authentication failed: " + decrypt(file).error() + "\n";
}

}  // namespace tallisk::store::testing
