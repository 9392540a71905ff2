#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <new>
#include <string>

#include "digest/md5.h"

namespace rxsplit {

namespace {

// libcrypto reports an allocation that failed as one of several errors, or
// as none (EVP_Digest returns 0 with an empty queue when its context cannot
// be allocated), so its allocations go through these, which note a failure.
// They call the functions that were set before (libcrypto's own, which use
// malloc, unless the program set others); libcrypto's own call back into the
// ones set now, so a call that comes back while one is under way is served
// by the C library directly.
CRYPTO_malloc_fn previousMalloc = nullptr;
CRYPTO_realloc_fn previousRealloc = nullptr;
CRYPTO_free_fn previousFree = nullptr;
thread_local bool allocationFailed = false;
thread_local bool allocating = false;

void* noteMalloc(std::size_t size, const char* file, int line) {
  void* block = nullptr;
  if (allocating) {
    block = size == 0 ? nullptr : std::malloc(size);
  } else {
    allocating = true;
    block = previousMalloc(size, file, line);
    allocating = false;
  }
  if (block == nullptr && size != 0) allocationFailed = true;
  return block;
}

void* noteRealloc(void* old, std::size_t size, const char* file, int line) {
  void* block = nullptr;
  if (allocating) {
    if (old == nullptr) return noteMalloc(size, file, line);
    if (size == 0) {
      std::free(old);
      return nullptr;
    }
    block = std::realloc(old, size);
  } else {
    allocating = true;
    block = previousRealloc(old, size, file, line);
    allocating = false;
  }
  if (block == nullptr && size != 0) allocationFailed = true;
  return block;
}

void noteFree(void* block, const char* file, int line) {
  if (allocating) {
    std::free(block);
    return;
  }
  allocating = true;
  previousFree(block, file, line);
  allocating = false;
}

/// MD5 from libcrypto's built-in default provider in a library context of
/// our own. Neither that context nor the library's default one loads a
/// configuration file, so OPENSSL_CONF and the system's openssl.cnf (a
/// FIPS-only setup, say, which refuses MD5) change nothing: MD5 names
/// stores here, it guards nothing.
const EVP_MD* md5Algorithm() {
  // Only possible before libcrypto's first allocation; without it, lack of
  // memory is reported as a digest error.
  static const bool noting = [] {
    CRYPTO_get_mem_functions(&previousMalloc, &previousRealloc, &previousFree);
    return CRYPTO_set_mem_functions(noteMalloc, noteRealloc, noteFree) == 1;
  }();
  (void)noting;
  // Lack of memory throws, so that a later call tries again.
  static const EVP_MD* const md = []() -> const EVP_MD* {
    // Before any other call into the library: once made, a later implicit
    // initialisation can no longer load the configuration.
    const EVP_MD* fetched = nullptr;
    if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1) {
      if (OSSL_LIB_CTX* context = OSSL_LIB_CTX_new())
        fetched = EVP_MD_fetch(context, "MD5", nullptr);
    }
    if (fetched == nullptr && allocationFailed) {
      ERR_clear_error();
      throw std::bad_alloc();
    }
    return fetched;
  }();
  return md;
}

}  // namespace

Error md5(std::string_view bytes, Md5Digest* digest) {
  allocationFailed = false;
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
    if (allocationFailed) throw std::bad_alloc();
    return Error::failure(std::string("cannot compute the MD5 digest of a store name: ") + reason);
  }
  return {};
}

}  // namespace rxsplit
