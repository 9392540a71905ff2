#include <openssl/err.h>
#include <openssl/evp.h>

#include <string>

#include "digest/md5.h"

namespace rxsplit {

Error md5(std::string_view bytes, Md5Digest* digest) {
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest->data(), &length, EVP_md5(), nullptr) != 1 ||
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
