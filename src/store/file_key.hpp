// The one key of the encrypted project and settings files. It comes from the deployment
// setting TALLISK_FILE_KEY (64 hex digits, either case) and is never written, logged or shown.
#pragma once

#include "platform/crypto/aes_gcm.hpp"

#include <optional>
#include <string_view>

namespace tallisk::store {

// The 32 bytes of a 64-digit hex text, or nothing when the text is anything else.
std::optional<crypto::Key> init_file_key(std::string_view hex);

class FileKey {
 public:
  // Built on first use, safely from any thread. A configured text that is not 64 hex digits
  // stops the program.
  const crypto::Key& bytes() const;
};

inline const FileKey FILE_KEY;

// A cipher holding its own copy of the key, wiped when the cipher goes.
Result<crypto::AesGcm, std::string> file_key_cipher();

}  // namespace tallisk::store
