#include <windows.h>
#include <bcrypt.h>

#include <climits>
#include <cstdio>
#include <new>
#include <string>

#include "digest/md5.h"

namespace rxsplit {

namespace {

/// The digest error for `status`; lack of memory throws instead, as an
/// allocation does.
Error failure(const char* step, NTSTATUS status) {
  if (status == static_cast<NTSTATUS>(STATUS_NO_MEMORY)) throw std::bad_alloc();
  char reason[64];
  std::snprintf(reason, sizeof reason, "%s failed with status 0x%08lX", step,
                static_cast<unsigned long>(status));
  return Error::failure(std::string("cannot compute the MD5 digest of a store name: ") + reason);
}

}  // namespace

Error md5(std::string_view bytes, Md5Digest* digest) {
  // Opened once and kept: opening a provider costs far more than a digest.
  static BCRYPT_ALG_HANDLE algorithm = nullptr;
  static NTSTATUS openStatus =
      BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0);
  if (!BCRYPT_SUCCESS(openStatus)) return failure("BCryptOpenAlgorithmProvider", openStatus);
  if (bytes.size() > ULONG_MAX) return failure("BCryptHash", STATUS_INVALID_PARAMETER);

  auto* input = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
  const NTSTATUS status = BCryptHash(algorithm, nullptr, 0, input, static_cast<ULONG>(bytes.size()),
                                     digest->data(), static_cast<ULONG>(digest->size()));
  if (!BCRYPT_SUCCESS(status)) return failure("BCryptHash", status);
  return {};
}

}  // namespace rxsplit
