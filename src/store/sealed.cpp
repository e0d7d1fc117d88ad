/*
 * Seals bytes under the file key as the nonce followed by the cipher's output, and opens that
 * layout again. Each failure is logged and returns nullopt.
 */
#include "store/sealed.hpp"

#include "platform/crypto/random.hpp"
#include "platform/log/log.hpp"
#include "store/file_key.hpp"

#include <algorithm>

namespace tallisk::store {

std::optional<std::vector<std::uint8_t>> seal_with_file_key(
    std::span<const std::uint8_t> plaintext) {
  auto cipher = file_key_cipher();
  if (!cipher) {
    log::err("Failed to initialize AES-GCM: {}", cipher.error());
    return std::nullopt;
  }
  crypto::Nonce nonce;
  // A fresh random nonce for each seal, so two seals of the same text differ from the first byte
  // on.
  crypto::random_bytes(nonce);
  auto sealed = cipher->seal(nonce, plaintext);
  if (!sealed) {
    log::err("Encryption error: {}", sealed.error());
    return std::nullopt;
  }
  // The nonce comes first, then the ciphertext with its tag: the split open_with_file_key expects.
  std::vector<std::uint8_t> bytes;
  bytes.reserve(nonce.size() + sealed->size());
  bytes.insert(bytes.end(), nonce.begin(), nonce.end());
  bytes.insert(bytes.end(), sealed->begin(), sealed->end());
  return bytes;
}

std::optional<std::vector<std::uint8_t>> open_with_file_key(std::span<const std::uint8_t> sealed) {
  auto cipher = file_key_cipher();
  if (!cipher) {
    log::err("Failed to initialize AES-GCM: {}", cipher.error());
    return std::nullopt;
  }
  crypto::Nonce nonce;
  // Copies the first nonce.size() bytes without a length check, so sealed must hold at least that
  // many; the tag check in open rejects any other change.
  std::copy_n(sealed.begin(), nonce.size(), nonce.begin());
  auto plain = cipher->open(nonce, sealed.subspan(nonce.size()));
  if (!plain) {
    log::err("Decryption/authentication failed: {}", plain.error());
    return std::nullopt;
  }
  return std::move(*plain);
}

}  // namespace tallisk::store
