#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <string>

#include "digest/md5.h"

namespace rxsplit {

namespace {

/// MD5 from libcrypto's built-in default provider in a library context of
/// our own. Neither that context nor the library's default one loads a
/// configuration file, so OPENSSL_CONF and the system's openssl.cnf (a
/// FIPS-only setup, say, which refuses MD5) change nothing: MD5 names
/// stores here, it guards nothing.
const EVP_MD* md5Algorithm() {
  static const EVP_MD* const md = [] () -> const EVP_MD* {
    // Before any other call into the library: once made, a later implicit
    // initialisation can no longer load the configuration.
    if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1) return nullptr;
    OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
    if (context == nullptr) return nullptr;
    return EVP_MD_fetch(context, "MD5", nullptr);
  }();
  return md;
}

}  // namespace

Error md5(std::string_view bytes, Md5Digest* digest) {
  unsigned int length = 0;
  const EVP_MD* algorithm = md5Algorithm();
  if (algorithm == nullptr ||
      EVP_Digest(bytes.data(), bytes.size(), digest->data(), &length, algorithm, nullptr) != 1 ||
      length != digest->size()) {
    char reason[256] = "unknown reason";
    if (unsigned long code = ERR_get_error(); code != 0) {
      ERR_error_string_n(code, reason, sizeof reason);
    }
    ERR_clear_error();
    return Error::failure(std::string("cannot compute the MD5 digest of a store name: ") + reason);
  }
  return {};
}

}  // namespace rxsplit
