// Cryptographic random bytes from the operating system, for keys and nonces.
#pragma once

#include <cstdint>
#include <span>

namespace tallisk::crypto {

// Fills the whole buffer from getrandom(2). Aborts the process if the kernel source fails:
// no caller could continue safely without unpredictable bytes.
void random_bytes(std::span<std::uint8_t> out);

}  // namespace tallisk::crypto
