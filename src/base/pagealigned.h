#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace rxsplit {

/// An allocator whose arrays begin on a 4096-byte page. A read() into a
/// buffer that begins a few bytes past a cache line copies up to four times
/// slower than into an aligned one, on the machines measured.
template <typename T>
struct PageAlignedAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlignment{4096};

  PageAlignedAllocator() = default;
  template <typename U>
  explicit PageAlignedAllocator(const PageAlignedAllocator<U>&) {}

  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
  void deallocate(T* p, std::size_t) { ::operator delete(p, kAlignment); }

  template <typename U>
  bool operator==(const PageAlignedAllocator<U>&) const {
    return true;
  }
};

/// A byte buffer that begins on a page, for blocks read from a file.
using PageAlignedBytes = std::vector<char, PageAlignedAllocator<char>>;

}  // namespace rxsplit
