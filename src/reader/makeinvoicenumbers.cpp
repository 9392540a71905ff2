/*
 * Builds a sale's transaction number from its store name, date and DIN, and keeps issued numbers
 * distinct. makeInvoiceNumbers hashes the store name to four digits and joins them with the day of
 * the year and the end of the DIN. That base can repeat, so IssuedNumbers::issue turns it into a
 * number not given out before. Its answers depend on the calls made earlier on the same object, so
 * the order of sales matters.
 */
#include "reader/makeinvoicenumbers.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <utility>

#include "perioddate/perioddate.h"

namespace rxsplit {

Error convertStringToDigits(std::string_view str, std::string* digits) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int mdLen = 0;
  if (EVP_Digest(str.data(), str.size(), md, &mdLen, EVP_md5(), nullptr) != 1) {
    // This text stands when OpenSSL has queued no error code.
    char reason[256] = "unknown reason";
    if (unsigned long code = ERR_get_error(); code != 0) {
      ERR_error_string_n(code, reason, sizeof reason);
    }
    // Empties the thread's error queue so that a later OpenSSL call does not report this failure
    // as its own.
    ERR_clear_error();
    digits->clear();
    return Error::failure(std::string("cannot compute the MD5 digest of a store name: ") + reason);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < mdLen; ++i) {
    hex += kHex[md[i] >> 4];
    hex += kHex[md[i] & 0xF];
  }
  *digits = lastFourDigits(hex);
  return {};
}

std::string lastFourDigits(std::string_view text) {
  std::string cleaned;
  for (char c : text) {
    if (c >= '0' && c <= '9') cleaned += c;
  }
  // "a7b" leaves "7" and becomes "0007"; "1a2345" leaves "12345" and gives "2345".
  if (cleaned.size() < 4) cleaned.insert(0, 4 - cleaned.size(), '0');
  return cleaned.substr(cleaned.size() - 4);
}

// The day is not padded, so the length varies: store "1772", day 45 and DIN 2240 give "17724540",
// while day 5 gives "1772540".
std::string invoiceBase(std::string_view storeNum, int dayNum, std::int64_t din) {
  std::string dinText = std::to_string(din);
  if (dinText.size() < 2) dinText.insert(0, 1, '0');
  std::string out(storeNum);
  out += std::to_string(dayNum);
  out += dinText.substr(dinText.size() - 2);
  return out;
}

Error makeInvoiceNumbers(std::int64_t idin, std::chrono::year_month_day dispDate,
                         std::string_view storeName, std::string* txNum) {
  std::string storeNum;
  if (Error err = convertStringToDigits(storeName, &storeNum)) return err;
  *txNum = invoiceBase(storeNum, dayOfYear(dispDate), idin);
  return {};
}

namespace {

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Expects digits only and a value that fits 64 bits, as nothing here checks for overflow. Four
// store digits, up to three for the day and two for the DIN make nine at most.
std::int64_t digitsValue(std::string_view text) {
  std::int64_t value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

// In a chain 4, 3, 2, 1 with root 1, a search from 4 points 4 at 2, jumps to 2 and then reaches 1,
// so the next search is shorter.
IssuedNumbers::Taken::iterator IssuedNumbers::findRun(Taken::iterator number) {
  // Path halving: every number on the way is pointed at its grandparent.
  while (number->second.parent != number->first) {
    auto parent = taken_.find(number->second.parent);
    number->second.parent = parent->second.parent;
    number = taken_.find(parent->second.parent);
  }
  return number;
}

// Both arguments must be roots of different runs. The larger run keeps its root, which may belong
// to either side, so the end is the greater of the two.
IssuedNumbers::Taken::iterator IssuedNumbers::joinRuns(Taken::iterator a, Taken::iterator b) {
  if (a->second.size < b->second.size) std::swap(a, b);
  b->second.parent = a->first;
  a->second.size += b->second.size;
  a->second.end = std::max(a->second.end, b->second.end);
  return a;
}

std::string IssuedNumbers::issue(std::string_view txNum) {
  std::int64_t candidate = 0;
  bool canonical = allDigits(txNum) && (txNum[0] != '0' || txNum.size() == 1);
  if (canonical) {
    candidate = digitsValue(txNum);
  } else {
    // The first use of such a text is returned as it stands and leaves taken_ alone. A repeat
    // moves to integers: "0755567" tries 755568 next, and "8427-5" tries 1.
    if (otherTexts_.emplace(txNum).second) return std::string(txNum);
    candidate = (allDigits(txNum) ? digitsValue(txNum) : 0) + 1;
  }

  // The free number joins the run before it (the candidate's own run when
  // the candidate was taken) and the run after it, if there are such.
  std::int64_t free = candidate;
  // The root is remembered by key because the emplace below may rehash the map and invalidate
  // iterators.
  std::int64_t leftRoot = 0;
  bool hasLeft = false;
  if (auto number = taken_.find(candidate); number != taken_.end()) {
    auto run = findRun(number);
    // With 10, 11 and 12 taken, a request for 11 gets 13 straight from the root.
    free = run->second.end;
    leftRoot = run->first;
    hasLeft = true;
  } else if (auto left = taken_.find(free - 1); left != taken_.end()) {
    leftRoot = findRun(left)->first;
    hasLeft = true;
  }
  auto run = taken_.emplace(free, Number{free, free + 1, 1}).first;
  if (hasLeft) run = joinRuns(taken_.find(leftRoot), run);
  // Filling a gap must link both sides: with 5 and 7 taken, issuing 6 makes one run ending at 8.
  // Otherwise the left run would name 7, already taken, as free.
  if (auto right = taken_.find(free + 1); right != taken_.end()) joinRuns(run, findRun(right));
  return std::to_string(free);
}

}  // namespace rxsplit
