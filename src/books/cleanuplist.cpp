#include "books/cleanuplist.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "books/swapprimitives.h"

namespace rxsplit {

namespace {

// Paths one after the other, each ended by a NUL, in one block. A path is
// written past the published size before the size takes it in, a grown
// block gets the old one's bytes before it is published, and an outgrown
// block stays readable to the end of the process, so a handler that
// interrupts an addition reads a whole list. A dropped entry's first byte
// becomes NUL; the rest stays, so that the entries after it are still found.
std::atomic<char*> gList{nullptr};
std::atomic<std::size_t> gSize{0};
std::size_t gCapacity = 0;
std::vector<std::unique_ptr<char[]>> gBlocks;
static_assert(std::atomic<char*>::is_always_lock_free &&
              std::atomic<std::size_t>::is_always_lock_free);

constexpr std::size_t kLongestPath = 4096;

}  // namespace

std::size_t addToCleanupList(const std::string& path) {
  const std::size_t size = gSize.load(std::memory_order_relaxed);
  const std::size_t needed = size + path.size() + 1;
  if (needed > gCapacity) {
    const std::size_t capacity = std::max({needed, 2 * gCapacity, std::size_t{4096}});
    gBlocks.reserve(gBlocks.size() + 1);
    auto grown = std::make_unique<char[]>(capacity);
    if (size > 0) std::memcpy(grown.get(), gList.load(std::memory_order_relaxed), size);
    gList.store(grown.get(), std::memory_order_release);
    gBlocks.push_back(std::move(grown));
    gCapacity = capacity;
  }
  std::memcpy(gList.load(std::memory_order_relaxed) + size, path.c_str(), path.size() + 1);
  gSize.store(needed, std::memory_order_release);
  return size;
}

void dropFromCleanupList(std::size_t* slot) {
  if (*slot == SIZE_MAX) return;
  std::atomic_ref<char>(gList.load(std::memory_order_relaxed)[*slot])
      .store('\0', std::memory_order_relaxed);
  *slot = SIZE_MAX;
}

void removeUnfinishedOutput() noexcept {
  // The size first: a block published before it holds at least that much.
  const std::size_t size = gSize.load(std::memory_order_acquire);
  char* const list = gList.load(std::memory_order_acquire);
  char path[kLongestPath];
  for (std::size_t at = 0; at < size;) {
    const char first = std::atomic_ref<char>(list[at]).load(std::memory_order_relaxed);
    const std::size_t length = 1 + std::strlen(list + at + 1);
    if (first != '\0' && length < sizeof path) {
      path[0] = first;
      std::memcpy(path + 1, list + at + 1, length);  // with its NUL
      removeNameNow(path);
    }
    at += length + 1;
  }
}

}  // namespace rxsplit
