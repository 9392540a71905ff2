#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "report/cellcache.h"
#include "report/sale.h"

namespace rxsplit {

/// The stores of the customer cells seen so far, by the cell's text as it
/// stands in the report. A report names its few stores over and over: with
/// this each distinct cell is cleaned and looked up once. Cells that differ
/// only in dropped characters are many only in a contrived report; the cache
/// forgets them all when it holds kMaxCells, which keeps its memory bounded.
class StoreCellCache {
 public:
  static constexpr std::size_t kMaxCells = 4096;

  /// The store remembered for `cell`, or nullptr.
  const StoreId* find(std::string_view cell) {
    // Most cells are one of the few met last, found by a compare of their
    // bytes in the slot their first and last bytes choose, without a hash
    // of the whole text; the slot only points at a text the table holds.
    Recent* recent = nullptr;
    if (cell.size() <= kMaxRecentSize) {
      recent = &recent_[recentSlotOf(cell)];
      if (recent->length == cell.size() &&
          sameBytes(texts_.data() + recent->offset, cell.data(), cell.size())) {
        return &recent->store;
      }
    }
    const std::uint64_t hash = hashOf(cell);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash >> shift_;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.hash == 0) return nullptr;
      if (slot.hash == hash && slot.length == cell.size() &&
          sameBytes(texts_.data() + slot.offset, cell.data(), cell.size())) {
        if (recent == nullptr) return &slot.store;
        *recent = Recent{slot.offset, slot.length, slot.store};
        return &recent->store;
      }
    }
  }

  /// Remembers `store` for a copy of `cell`, which must not be remembered
  /// yet.
  void remember(std::string_view cell, StoreId store) {
    if (count_ >= kMaxCells || texts_.size() + cell.size() > kMaxTextBytes) forget();
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const Slot slot{hashOf(cell), static_cast<std::uint32_t>(texts_.size()),
                    static_cast<std::uint32_t>(cell.size()), store};
    place(slot);
    if (cell.size() <= kMaxRecentSize) {
      recent_[recentSlotOf(cell)] = Recent{slot.offset, slot.length, slot.store};
    }
    texts_.append(cell);
    ++count_;
  }

  std::size_t size() const { return count_; }

 private:
  // At most half full, so a lookup of a cell not there ends soon.
  static constexpr std::size_t kFirstSlots = 64;
  static constexpr int kFirstShift = 64 - 6;
  // The texts' offsets fit their slots; a report whose customer cells are
  // longer than this in all only makes the cache forget sooner.
  static constexpr std::size_t kMaxTextBytes = std::size_t{1} << 30;

  struct Slot {
    std::uint64_t hash;  // 0 in an empty slot, never of a text
    std::uint32_t offset;
    std::uint32_t length;
    StoreId store;
  };

  // A cell met lately, by where its text stands in texts_.
  static constexpr std::size_t kRecentSlots = 256;
  static constexpr std::size_t kMaxRecentSize = 64;
  static constexpr std::uint32_t kNoRecent = ~std::uint32_t{0};  // the length of an empty slot
  struct Recent {
    std::uint32_t offset = 0;
    std::uint32_t length = kNoRecent;
    StoreId store = 0;
  };

  // The slot of a cell of at most kMaxRecentSize bytes, by its size and its
  // first and last eight bytes (fewer of a shorter cell).
  static std::size_t recentSlotOf(std::string_view cell) {
    const std::size_t size = cell.size();
    const char* at = cell.data();
    std::uint64_t word = size;
    if (size >= 8) {
      word ^= load(at, 8) ^ (load(at + size - 8, 8) * 0xC2B2AE3D27D4EB4FULL);
    } else if (size >= 4) {
      word ^= (load(at, 4) << 32) ^ (load(at + size - 4, 4) << 8);
    } else if (size > 0) {
      word ^= static_cast<std::uint64_t>(static_cast<unsigned char>(at[0])) << 40 |
              static_cast<std::uint64_t>(static_cast<unsigned char>(at[size - 1])) << 48;
    }
    return static_cast<std::size_t>((word * 0x9E3779B97F4A7C15ULL) >> 56);
  }

  void forget() {
    std::fill(std::begin(recent_), std::end(recent_), Recent{});
    slots_.assign(kFirstSlots, Slot{});
    shift_ = kFirstShift;
    texts_.clear();
    count_ = 0;
  }

  void place(const Slot& slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slot.hash >> shift_;
    while (slots_[i].hash != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    --shift_;
    for (const Slot& slot : old) {
      if (slot.hash != 0) place(slot);
    }
  }

  static std::uint64_t load(const char* at, std::size_t bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, bytes);
    return word;
  }

  // Looked up once per data record: a multiply per eight bytes, the last
  // (partial) word read as two words that overlap, never a byte at a time.
  static std::uint64_t hashOf(std::string_view text) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    const std::size_t size = text.size();
    const char* at = text.data();
    std::uint64_t h = size * kMultiplier;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      h = (h ^ load(at + i, 8)) * kMultiplier;
      h ^= h >> 32;
    }
    std::uint64_t last = 0;
    if (i < size) last = size >= 8 ? load(at + size - 8, 8) : shortTextWord(text);
    h = (h ^ last) * kMultiplier;
    return (h ^ (h >> 29)) | 1;
  }

  Recent recent_[kRecentSlots];
  std::vector<Slot> slots_ = std::vector<Slot>(kFirstSlots);
  int shift_ = kFirstShift;
  std::string texts_;
  std::size_t count_ = 0;
};

}  // namespace rxsplit
