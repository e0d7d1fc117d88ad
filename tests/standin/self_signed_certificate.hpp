// A throw-away TLS identity for 127.0.0.1, made in memory when an HTTPS stand-in starts. No
// client trusts it, which is the point: the program must refuse it.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace tallisk::standin {

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct EvpPkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

struct SelfSignedCertificate {
  std::unique_ptr<X509, X509Free> certificate;
  std::unique_ptr<EVP_PKEY, EvpPkeyFree> key;
};

// Valid for a day from now, for the IP address 127.0.0.1; throws std::runtime_error when OpenSSL
// fails.
SelfSignedCertificate make_self_signed_certificate();

}  // namespace tallisk::standin
