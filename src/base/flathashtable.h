#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/prefetch.h"

namespace rxsplit {

/// The hash a flat table places by: any 64-bit hash mixed again, so that its
/// top bits (the slot) depend on all of its bits.
inline std::uint64_t mixHash(std::uint64_t hash) {
  hash ^= hash >> 29;
  return hash * 0x9E3779B97F4A7C15ULL;
}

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
    return static_cast<std::size_t>(mixHash(hash) >> shift_);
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

/// An index of positions in a sequence that holds the keys itself (a list
/// of records, say), in one array of eight-byte entries: a position and the
/// upper half of its key's mixed hash (mixHash), the tag: a slot is the top
/// bits of the mixed hash, so a tag holds its slot for tables of up to 2^32
/// slots. A lookup asks whether the key
/// at a position matches only when the tag does, so a key that is not there
/// is told from the entries it passes without a read of the sequence, and
/// growth places the entries from their tags alone. With the tags probes are
/// cheap, so the array is kept at most three quarters full, which holds the
/// eight-byte entries to the memory of four-byte ones kept half full.
/// It holds at most 3 * 2^30 positions (a table of 2^32 slots).
class FlatHashIndex {
 public:
  std::size_t size() const { return count_; }

  /// The position with hash `hash` for which `matches(position)` holds; when
  /// there is none, `position` (whose key's hash is `hash`) is put in.
  /// Returns the position and whether it was put in.
  template <typename Matches>
  std::pair<std::uint32_t, bool> findOrAdd(std::uint64_t hash, Matches matches,
                                           std::uint32_t position) {
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    const std::uint64_t mixed = mixHash(hash);
    const auto tag = static_cast<std::uint32_t>(mixed >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(mixed >> shift_);; i = (i + 1) & mask) {
      Entry& slot = slots_[i];
      if (slot.positionPlusOne == 0) {
        slot = Entry{position + 1, tag};
        ++count_;
        return {position, true};
      }
      if (slot.tag == tag && matches(slot.positionPlusOne - 1))
        return {slot.positionPlusOne - 1, false};
    }
  }

  /// Asks the memory for the slot where a lookup of `hash` begins, so that a
  /// lookup made a little later finds it at hand.
  void prefetch(std::uint64_t hash) const {
    if (!slots_.empty())
      rxsplit::prefetch(&slots_[static_cast<std::size_t>(mixHash(hash) >> shift_)]);
  }

 private:
  struct Entry {
    std::uint32_t positionPlusOne;  // 0 marks an empty slot
    std::uint32_t tag;
  };

  void grow() {
    std::vector<Entry> old = std::move(slots_);
    const std::size_t size = old.empty() ? 256 : old.size() * 2;
    slots_.assign(size, Entry{0, 0});
    shift_ = 64 - std::countr_zero(size);
    const std::size_t mask = size - 1;
    for (const Entry& entry : old) {
      if (entry.positionPlusOne == 0) continue;
      auto i = static_cast<std::size_t>((std::uint64_t{entry.tag} << 32) >> shift_);
      while (slots_[i].positionPlusOne != 0) i = (i + 1) & mask;
      slots_[i] = entry;
    }
  }

  std::vector<Entry> slots_;
  std::size_t count_ = 0;
  int shift_ = 64;
};

}  // namespace rxsplit
