/*
 * Hands out an in-memory text by shortening a view from the front.
 */
#include "files/bytesource.h"

#include <algorithm>
#include <cstring>

namespace rxsplit {

Error StringSource::read(char* data, std::size_t size, std::size_t* got) {
  // With a piece of 3 and ample room, seven bytes come as 3, 3, 1, then 0.
  std::size_t n = std::min({size, piece_, bytes_.size()});
  std::memcpy(data, bytes_.data(), n);
  bytes_.remove_prefix(n);
  *got = n;
  return {};
}

}  // namespace rxsplit
