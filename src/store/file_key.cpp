/*
 * Turns a text of 64 hex digits into the 32-byte file key and keeps that key for the whole
 * process. On the first call to FileKey::bytes the text is read from the TALLISK_FILE_KEY setting,
 * or the built-in default. Any text that does not parse ends the program, and each temporary copy
 * of the text or the key is wiped with OPENSSL_cleanse.
 */
#include "store/file_key.hpp"

#include "platform/deployment/deployment.hpp"
#include "platform/text/hex_digit.hpp"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tallisk::store {
namespace {

crypto::Key build_key() {
  std::string text = deployment::setting("TALLISK_FILE_KEY", TALLISK_DEFAULT_FILE_KEY);
  std::optional<crypto::Key> key = init_file_key(text);
  OPENSSL_cleanse(text.data(), text.size());
  if (!key) {
    std::fputs(
        "TALLISK_FILE_KEY must be exactly 64 hexadecimal digits; the program cannot start.\n",
        stderr);
    // The message states the rule but never echoes the text.
    std::exit(EXIT_FAILURE);
  }
  crypto::Key bytes = *key;
  OPENSSL_cleanse(key->data(), key->size());
  return bytes;
}

}  // namespace

std::optional<crypto::Key> init_file_key(std::string_view hex) {
  if (hex.size() != 64) return std::nullopt;
  crypto::Key key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = text::hex_digit_value(hex[2 * i]);
    const int low = text::hex_digit_value(hex[2 * i + 1]);
    if (high < 0 || low < 0) {
      OPENSSL_cleanse(key.data(), key.size());
      return std::nullopt;
    }
    key[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return key;
}

const crypto::Key& FileKey::bytes() const {
  static const crypto::Key key = build_key();
  return key;
}

Result<crypto::AesGcm, std::string> file_key_cipher() {
  return crypto::AesGcm::create(FILE_KEY.bytes());
}

}  // namespace tallisk::store
