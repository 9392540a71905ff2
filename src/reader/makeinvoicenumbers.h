#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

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
  // The integers taken form runs of consecutive numbers, kept as disjoint
  // sets (union by size, path halving); the root of a run knows the first
  // number after it, so a candidate inside a run finds the free number in
  // near-constant time however long the run grows.
  struct Number {
    std::int64_t parent;  // the number itself at the root of its run
    std::int64_t end;     // at the root: the first free number after the run
    std::int64_t size;    // at the root: the numbers in the run
  };
  using Taken = std::unordered_map<std::int64_t, Number>;

  Taken::iterator findRun(Taken::iterator number);
  Taken::iterator joinRuns(Taken::iterator a, Taken::iterator b);

  // Base numbers not in canonical integer form ("0755567", "8427-5"): they
  // can only meet the same text again.
  std::unordered_set<std::string> otherTexts_;
  Taken taken_;
};

}  // namespace rxsplit
