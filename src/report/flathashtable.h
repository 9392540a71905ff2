#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/prefetch.h"

namespace rxsplit {

/// A hash table of small entries kept in one array (open addressing, linear
/// probing, at most half full), so that a lookup is one probe into one array
/// rather than a walk over nodes. The table holds entries only; what an
/// entry's key is, and whether it matches, is the caller's business:
///   - `Traits::isEmpty(entry)` tells the empty slot; `Entry{}` must be empty
///     and an entry put in must not be;
///   - `traits.hash(entry)` gives the hash of a stored entry, for growth;
///   - each lookup passes the key's hash and a predicate on entries.
/// Hashes are mixed again here, so any 64-bit function of the key serves.
/// Pointers to entries stay valid until the next entry is added.
template <typename Entry, typename Traits>
class FlatHashTable {
  static_assert(std::is_trivially_copyable_v<Entry>);

 public:
  explicit FlatHashTable(Traits traits = {}) : traits_(std::move(traits)) {}

  std::size_t size() const { return count_; }

  /// The entry with hash `hash` for which `matches(entry)` holds, or nullptr.
  template <typename Matches>
  Entry* find(std::uint64_t hash, Matches matches) {
    if (slots_.empty()) return nullptr;
    Entry& slot = slots_[probe(hash, matches)];
    return Traits::isEmpty(slot) ? nullptr : &slot;
  }

  /// The entry with hash `hash` for which `matches(entry)` holds; when there
  /// is none, `entry` (whose hash is `hash`) is put in. Returns the entry and
  /// whether it was put in.
  template <typename Matches>
  std::pair<Entry*, bool> findOrAdd(std::uint64_t hash, Matches matches, const Entry& entry) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    Entry& slot = slots_[probe(hash, matches)];
    if (!Traits::isEmpty(slot)) return {&slot, false};
    slot = entry;
    ++count_;
    return {&slot, true};
  }

  /// Asks the memory for the slot where a lookup of `hash` begins, so that a
  /// lookup made a little later finds it at hand.
  void prefetch(std::uint64_t hash) const {
    if (!slots_.empty()) rxsplit::prefetch(&slots_[start(hash)]);
  }

 private:
  std::size_t start(std::uint64_t hash) const {
    hash ^= hash >> 29;
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ULL) >> shift_);
  }

  template <typename Matches>
  std::size_t probe(std::uint64_t hash, Matches& matches) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = start(hash);
    while (!Traits::isEmpty(slots_[i]) && !matches(slots_[i])) i = (i + 1) & mask;
    return i;
  }

  void grow() {
    std::vector<Entry> old = std::move(slots_);
    const std::size_t size = old.empty() ? 256 : old.size() * 2;
    slots_.assign(size, Entry{});
    shift_ = 64 - std::countr_zero(size);
    const std::size_t mask = size - 1;
    for (const Entry& entry : old) {
      if (Traits::isEmpty(entry)) continue;
      // Entries are distinct: each goes to the first empty slot of its run.
      std::size_t i = start(traits_.hash(entry));
      while (!Traits::isEmpty(slots_[i])) i = (i + 1) & mask;
      slots_[i] = entry;
    }
  }

  std::vector<Entry> slots_;
  std::size_t count_ = 0;
  int shift_ = 64;
  Traits traits_;
};

}  // namespace rxsplit
