#include "platform/crypto/aes_gcm.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace tallisk::crypto {
namespace {

// EVP lengths are ints; larger buffers go through in pieces.
constexpr std::size_t kMaxPiece = std::size_t{1} << 30;

// Freeing a context also cleanses the key schedule OpenSSL derived from our key.
struct ContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

// OpenSSL's own reason for the latest failure, or the fallback when it queued none.
// Clears the queue so a stale entry never explains a later failure.
std::string openssl_error(std::string_view fallback) {
  const unsigned long code = ERR_peek_last_error();
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  std::string text = reason != nullptr ? std::string(reason) : std::string(fallback);
  ERR_clear_error();
  return text;
}

Result<Context, std::string> start(const EVP_CIPHER* cipher, const Key& key, const Nonce& nonce,
                                   bool encrypt) {
  Context context(EVP_CIPHER_CTX_new());
  if (!context) {
    return fail(openssl_error("out of memory"));
  }
  // 12 bytes is GCM's default nonce length, so no length parameter is needed.
  if (EVP_CipherInit_ex2(context.get(), cipher, key.data(), nonce.data(), encrypt ? 1 : 0,
                         nullptr) != 1) {
    return fail(openssl_error("cipher setup failed"));
  }
  return context;
}

// GCM is a stream mode: every input byte comes out at once, nothing is held back.
bool run(EVP_CIPHER_CTX* context, std::span<const std::uint8_t> in, std::uint8_t* out) {
  for (std::size_t done = 0; done < in.size();) {
    const int piece = static_cast<int>(std::min(in.size() - done, kMaxPiece));
    int written = 0;
    if (EVP_CipherUpdate(context, out + done, &written, in.data() + done, piece) != 1 ||
        written != piece) {
      return false;
    }
    done += static_cast<std::size_t>(piece);
  }
  return true;
}

// Computes (sealing) or checks (opening) the tag; GCM writes no further bytes here.
bool finish(EVP_CIPHER_CTX* context) {
  std::array<std::uint8_t, EVP_MAX_BLOCK_LENGTH> unused{};
  int written = 0;
  return EVP_CipherFinal_ex(context, unused.data(), &written) == 1 && written == 0;
}

class WipeUnlessKept {
 public:
  explicit WipeUnlessKept(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  ~WipeUnlessKept() {
    if (!kept_ && !bytes_.empty()) {
      OPENSSL_cleanse(bytes_.data(), bytes_.size());
    }
  }
  WipeUnlessKept(const WipeUnlessKept&) = delete;
  WipeUnlessKept& operator=(const WipeUnlessKept&) = delete;
  void keep() { kept_ = true; }

 private:
  std::vector<std::uint8_t>& bytes_;
  bool kept_ = false;
};

}  // namespace

void AesGcm::KeyWipe::operator()(Key* key) const {
  OPENSSL_cleanse(key->data(), key->size());
  delete key;
}

void AesGcm::CipherFree::operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }

AesGcm::AesGcm(std::unique_ptr<Key, KeyWipe> key, std::unique_ptr<EVP_CIPHER, CipherFree> cipher)
    : key_(std::move(key)), cipher_(std::move(cipher)) {}

Result<AesGcm, std::string> AesGcm::create(const Key& key) {
  std::unique_ptr<Key, KeyWipe> own_key(new Key(key));
  std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
  if (!cipher) {
    return fail(openssl_error("aes-256-gcm is not available"));
  }
  return AesGcm(std::move(own_key), std::move(cipher));
}

Result<std::vector<std::uint8_t>, std::string> AesGcm::seal(
    const Nonce& nonce, std::span<const std::uint8_t> plaintext) const {
  auto context = start(cipher_.get(), *key_, nonce, true);
  if (!context) {
    return fail(context.error());
  }
  std::vector<std::uint8_t> sealed(plaintext.size() + kGcmTagSize);
  std::uint8_t* tag = sealed.data() + plaintext.size();
  if (!run(context->get(), plaintext, sealed.data()) || !finish(context->get()) ||
      EVP_CIPHER_CTX_ctrl(context->get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagSize),
                          tag) != 1) {
    return fail(openssl_error("encryption failed"));
  }
  return sealed;
}

Result<std::vector<std::uint8_t>, std::string> AesGcm::open(
    const Nonce& nonce, std::span<const std::uint8_t> ciphertext_and_tag) const {
  if (ciphertext_and_tag.size() < kGcmTagSize) {
    return fail("ciphertext too short");
  }
  const auto ciphertext = ciphertext_and_tag.first(ciphertext_and_tag.size() - kGcmTagSize);
  // The control call takes a writable pointer, so the tag goes through a local copy.
  std::array<std::uint8_t, kGcmTagSize> tag{};
  std::copy(ciphertext_and_tag.end() - kGcmTagSize, ciphertext_and_tag.end(), tag.begin());

  auto context = start(cipher_.get(), *key_, nonce, false);
  if (!context) {
    return fail(context.error());
  }
  std::vector<std::uint8_t> plaintext(ciphertext.size());
  WipeUnlessKept wipe(plaintext);
  if (!run(context->get(), ciphertext, plaintext.data()) ||
      EVP_CIPHER_CTX_ctrl(context->get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagSize),
                          tag.data()) != 1) {
    return fail(openssl_error("decryption failed"));
  }
  if (!finish(context->get())) {
    ERR_clear_error();
    return fail("authentication failed");
  }
  wipe.keep();
  return plaintext;
}

}  // namespace tallisk::crypto
