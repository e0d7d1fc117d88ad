// The encrypted file layout shared by project and settings files: a fresh 12-byte nonce, then
// the AES-256-GCM ciphertext with its 16-byte tag, under FILE_KEY. Failures print their line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tallisk::store {

inline constexpr std::size_t nonce_size = 12;

std::optional<std::vector<std::uint8_t>> seal_with_file_key(
    std::span<const std::uint8_t> plaintext);

// `sealed` holds at least the nonce; callers check that with a message of their own.
std::optional<std::vector<std::uint8_t>> open_with_file_key(std::span<const std::uint8_t> sealed);

}  // namespace tallisk::store
