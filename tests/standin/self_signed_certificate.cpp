#include "tests/standin/self_signed_certificate.hpp"

#include <openssl/x509v3.h>

#include <stdexcept>
#include <string>

namespace tallisk::standin {
namespace {

constexpr long one_day_in_seconds = 24L * 60 * 60;

void require(bool ok, const char* step) {
  if (!ok) throw std::runtime_error(std::string("self-signed certificate: ") + step + " failed");
}

void add_extension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Subject and issuer are the same certificate, since it signs itself.
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  require(extension != nullptr, "making an extension");
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  // X509_add_ext stores a copy, so the extension is freed before require can throw.
  X509_EXTENSION_free(extension);
  require(added, "adding an extension");
}

}  // namespace

SelfSignedCertificate make_self_signed_certificate() {
  SelfSignedCertificate made;
  made.key.reset(EVP_EC_gen("P-256"));
  require(made.key != nullptr, "generating the key");

  made.certificate.reset(X509_new());
  X509* certificate = made.certificate.get();
  require(certificate != nullptr, "allocating the certificate");
  // 2 is the zero-based encoding of version 3, which extensions need.
  require(X509_set_version(certificate, 2) == 1, "setting the version");
  require(ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1) == 1,
          "setting the serial number");
  // An adjustment of 0 seconds sets the start of validity to now.
  require(X509_gmtime_adj(X509_getm_notBefore(certificate), 0) != nullptr,
          "setting the start of validity");
  require(X509_gmtime_adj(X509_getm_notAfter(certificate), one_day_in_seconds) != nullptr,
          "setting the end of validity");
  require(X509_set_pubkey(certificate, made.key.get()) == 1, "setting the public key");

  X509_NAME* name = X509_get_subject_name(certificate);
  require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                                     0) == 1,
          "naming the subject");
  // The issuer name is the subject name, and the signature below uses the certificate's own key.
  require(X509_set_issuer_name(certificate, name) == 1, "naming the issuer");
  // Clients check an IP address against the subject alternative name, not against the CN.
  add_extension(certificate, NID_subject_alt_name, "IP:127.0.0.1");
  add_extension(certificate, NID_basic_constraints, "critical,CA:FALSE");

  // X509_sign returns the signature's size, which is positive on success.
  require(X509_sign(certificate, made.key.get(), EVP_sha256()) > 0, "signing");
  return made;
}

}  // namespace tallisk::standin
