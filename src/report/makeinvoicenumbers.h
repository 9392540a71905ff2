#pragma once

#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "error.h"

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

/// The base transaction number of a sale, without its "T": `storeNum`, then
/// `dayNum` in decimal, then the last two characters of the decimal text of
/// `din`. A DIN from 0 to 9 gives its digit padded to two ("7" gives "07");
/// one from -9 to -1 gives "-" and its digit, so that base is not a whole
/// number.
std::string invoiceBase(std::string_view storeNum, int dayNum, std::int64_t din);

/// The base transaction number of a sale of `storeName` on `dispDate` of
/// `idin`: invoiceBase with the store's digits and the date's day of the
/// year. Fails as convertStringToDigits does.
Error makeInvoiceNumbers(std::int64_t idin, std::chrono::year_month_day dispDate,
                         std::string_view storeName, std::string* txNum);

/// The transaction numbers given out so far, and the rule that makes a new
/// one unique: a base number that is free is taken as it is (leading zero
/// included); a taken one is moved on to its integer value plus one, written
/// without leading zeros, and on by one until free. A base number that is no
/// whole number (from a DIN of -9 to -1) counts as 0 when taken, so its
/// candidates run 1, 2 and onwards.
/// Long runs of taken numbers cost amortised constant time per number.
class IssuedNumbers {
 public:
  /// Returns the first free candidate for `txNum` (a text as invoiceBase
  /// makes it) and records it as taken.
  std::string issue(std::string_view txNum);

 private:
  // The integers taken, as a bitmap of blocks of 64 consecutive numbers in
  // an open-addressing table (linear probing, at most half full). A full
  // block points at a later block that may have room; walks are shortened
  // as they go (path compression), so a candidate inside a run of taken
  // numbers finds the free one in a few steps however long the run grows.
  // Runs of consecutive numbers, the common case, pack 64 to a slot, so the
  // table stays small and its lookups stay in the cache.
  struct Block {
    std::int64_t index;  // number / 64; kNoBlock marks an empty slot
    std::uint64_t bits;  // bit i: number index * 64 + i is taken
    std::int64_t next;   // when full: a later block index that may have room
  };
  static constexpr std::int64_t kNoBlock = INT64_MIN;

  std::size_t slotOf(std::int64_t index) const;
  Block* findBlock(std::int64_t index);
  std::int64_t firstFreeFrom(std::int64_t n);
  void take(std::int64_t n);

  // Base numbers not in canonical integer form ("0755567", "8427-5"): they
  // can only meet the same text again.
  std::unordered_set<std::string> otherTexts_;
  std::vector<Block> blocks_;
  std::size_t blockCount_ = 0;
  int shift_ = 64;
  std::vector<Block*> path_;
};

}  // namespace rxsplit
