#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/flathashtable.h"
#include "error.h"
#include "report/sale.h"

namespace rxsplit {

/// Four decimal digits for a store name: the digits of the lower-case
/// hexadecimal MD5 digest of its bytes, the last four of them, a leading
/// zero kept ("abc" gives "1772", "clinic" "0755"). A digest with fewer than
/// four digits gives its digits padded on the left with "0".
/// Fails only when libcrypto cannot compute MD5 (a FIPS-only setup).
Error convertStringToDigits(std::string_view str, std::string* digits);

/// The digit step of convertStringToDigits: the last four decimal digits of
/// `text`, padded on the left with "0" when it holds fewer.
std::string lastFourDigits(std::string_view text);

/// The base transaction number of a sale: `storeNum`, then `dayNum` in
/// decimal, then the last two characters of the decimal text of `din`. A DIN
/// from 0 to 9 gives its digit padded to two ("7" gives "07"); one from -9
/// to -1 gives "-" and its digit, so that base is not a whole number.
/// `storeNum` is convertStringToDigits of the store's name, which the reader
/// works out once per store, and `dayNum` the day of the year of the sale's
/// date (dayOfYear).
TransactionNumber makeInvoiceNumbers(std::string_view storeNum, int dayNum, std::int64_t din);

/// A store's four digits (convertStringToDigits) as its base numbers begin
/// with them: the value after their leading zeros, and how many those are.
/// Worked out once per store, so that a sale's base number is some
/// arithmetic on it.
struct StoreNumber {
  std::uint16_t value = 0;  // at most 9999
  std::uint8_t leadingZeros = 0;

  static StoreNumber of(std::string_view storeNum);
};

/// makeInvoiceNumbers of the digits that gave `store`; inline, as the merge
/// makes one for each sale.
inline TransactionNumber makeInvoiceNumbers(StoreNumber store, int dayNum, std::int64_t din) {
  // The base number without its text: the store's digits after their
  // leading zeros, then the day (at most three digits, never 0), then the
  // DIN's last two digits, or its "-" and digit.
  const auto day = static_cast<std::uint64_t>(dayNum);
  const std::uint64_t value = std::uint64_t{store.value} * (day < 10    ? 10
                                                            : day < 100 ? 100
                                                                        : 1000) +
                              day;
  if (din >= 0 || din <= -10) {
    // The last two digits of |din|, with a leading zero for a DIN below 10.
    auto lastTwo = static_cast<unsigned>(din % 100 < 0 ? -(din % 100) : din % 100);
    return TransactionNumber::fromParts(value * 100 + lastTwo, store.leadingZeros, std::nullopt);
  }
  return TransactionNumber::fromParts(value, store.leadingZeros, static_cast<unsigned>(-din));
}

/// The transaction numbers given out so far, and the rule that makes a new
/// one unique: a base number that is free is taken as it is (leading zero
/// included); a taken one is moved on to its integer value plus one, written
/// without leading zeros, and on by one until free. A base number that is no
/// whole number (from a DIN of -9 to -1) counts as 0 when taken, so its
/// candidates run 1, 2 and onwards.
/// Long runs of taken numbers cost amortised constant time per number.
class IssuedNumbers {
 public:
  /// Returns the first free candidate for `base` and records it as taken.
  TransactionNumber issue(TransactionNumber base);

  /// Asks the memory for the block where the search for a free number from
  /// `base` begins, so that a number given out for it a little later finds
  /// the block at hand.
  void prefetch(TransactionNumber base) const {
    if (base.isWhole()) blocks_.prefetch(base.value() >> 6);
  }

 private:
  // The whole numbers taken, as a bitmap of blocks of 64 consecutive
  // numbers. A full block points at a later block that may have room; walks
  // are shortened as they go (path compression), so a candidate inside a run
  // of taken numbers finds the free one in a few steps however long the run
  // grows. Runs of consecutive numbers, the common case, pack 64 to an entry,
  // so the table stays small and its lookups stay in the cache.
  struct Block {
    std::uint64_t index;  // number / 64
    std::uint64_t bits;   // bit i: number index * 64 + i is taken; 0 in an empty slot
    std::uint64_t next;   // when full: a later block index that may have room
  };
  struct BlockTraits {
    static bool isEmpty(const Block& block) { return block.bits == 0; }
    std::uint64_t hash(const Block& block) const { return block.index; }
  };
  // Numbers that are not whole ("0755567", "8427-5") can only meet
  // themselves again.
  struct OtherTraits {
    static bool isEmpty(const TransactionNumber& number) { return number.bits() == 0; }
    std::uint64_t hash(const TransactionNumber& number) const { return number.bits(); }
  };

  Block* findBlock(std::uint64_t index);
  // The first free number after `block`, which has none free from the
  // candidate on, and the block that holds it (nullptr when it is absent).
  struct Free {
    std::uint64_t number;
    Block* block;
  };
  Free firstFreeAfter(Block* block);
  void take(std::uint64_t n);
  void takeIn(Block* block, unsigned at);

  FlatHashTable<Block, BlockTraits> blocks_;
  FlatHashTable<TransactionNumber, OtherTraits> others_;
  std::vector<Block*> path_;
};

}  // namespace rxsplit
