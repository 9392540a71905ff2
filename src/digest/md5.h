#pragma once

#include <array>
#include <string_view>

#include "error.h"

namespace rxsplit {

using Md5Digest = std::array<unsigned char, 16>;

/// The MD5 digest (RFC 1321) of `bytes`. It names stores; it is no security
/// measure.
/// Fails only when the system's digest library cannot compute it, with
/// "cannot compute the MD5 digest of a store name: REASON"; memory running
/// out inside that library throws std::bad_alloc, as it does elsewhere.
Error md5(std::string_view bytes, Md5Digest* digest);

}  // namespace rxsplit
