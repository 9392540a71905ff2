#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "base/flathashtable.h"
#include "report/sale.h"

namespace rxsplit {

/// What makes dispensings one sale: the same store, day and DIN. Equal
/// calendar days have equal day counts, and equal store numbers equal cleaned
/// names.
struct SaleKey {
  StoreId store;
  SaleDay day;
  std::int64_t din;

  static SaleKey of(const sale& s) { return SaleKey{s.store, s.saleDate, s.din}; }
  bool operator==(const SaleKey&) const = default;
};

/// Which sale of a sales list holds a key. The sales themselves hold the
/// keys, so an entry is only the sale's position and a tag of its key's
/// hash, eight bytes. That bounds a list to 3 * 2^30 sales, 96 GiB of them.
class SaleIndex {
 public:
  /// An index of `sales`, which must be empty now and grow only by the
  /// positions recorded here.
  explicit SaleIndex(const SalesList* sales) : sales_(sales) {}

  /// The position of the sale with `key`; when there is none, `position` is
  /// recorded for it, where the caller then puts a sale with that key.
  /// Returns the position and whether it was recorded.
  std::pair<std::size_t, bool> findOrAdd(const SaleKey& key, std::size_t position) {
    return findOrAdd(key, hashOf(key), position);
  }

  /// findOrAdd with the key's hashOf, worked out already.
  std::pair<std::size_t, bool> findOrAdd(const SaleKey& key, std::uint64_t hash,
                                         std::size_t position) {
    return index_.findOrAdd(
        hash, [&](std::uint32_t at) { return SaleKey::of((*sales_)[at]) == key; },
        static_cast<std::uint32_t>(position));
  }

  /// Asks the memory for the slot where a lookup of `key` begins, so that a
  /// lookup made a little later finds it at hand.
  void prefetch(const SaleKey& key) const { prefetchHash(hashOf(key)); }
  /// prefetch of a key by its hashOf.
  void prefetchHash(std::uint64_t hash) const { index_.prefetch(hash); }

  /// The hash the index places `key` by.
  static std::uint64_t hashOf(const SaleKey& key) {
    std::uint64_t h = static_cast<std::uint64_t>(key.din) * 0x9E3779B97F4A7C15ULL;
    return h ^ (static_cast<std::uint64_t>(key.store) << 32 | static_cast<std::uint32_t>(key.day)) *
                   0xC2B2AE3D27D4EB4FULL;
  }

 private:
  FlatHashIndex index_;
  const SalesList* sales_;
};

}  // namespace rxsplit
