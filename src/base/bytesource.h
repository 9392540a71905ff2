#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "error.h"

namespace rxsplit {

/// Where a reader's bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Stores up to `size` (> 0) bytes at `data` and their number in `*got`;
  /// `*got` is 0 only at the end of the input. On failure returns the error
  /// and the reader passes it on.
  virtual Error read(char* data, std::size_t size, std::size_t* got) = 0;
};

/// Bytes held in memory, handed out at most `piece` bytes per read (tests
/// use small pieces to split the input at every place).
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string_view bytes, std::size_t piece = SIZE_MAX)
      : bytes_(bytes), piece_(piece) {}
  Error read(char* data, std::size_t size, std::size_t* got) override {
    const std::size_t n = std::min({size, piece_, bytes_.size()});
    std::memcpy(data, bytes_.data(), n);
    bytes_.remove_prefix(n);
    *got = n;
    return {};
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
};

}  // namespace rxsplit
