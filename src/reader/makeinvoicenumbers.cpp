#include "reader/makeinvoicenumbers.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include "perioddate/perioddate.h"

namespace rxsplit {

Error convertStringToDigits(std::string_view str, std::string* digits) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int mdLen = 0;
  if (EVP_Digest(str.data(), str.size(), md, &mdLen, EVP_md5(), nullptr) != 1) {
    char reason[256] = "unknown reason";
    if (unsigned long code = ERR_get_error(); code != 0) {
      ERR_error_string_n(code, reason, sizeof reason);
    }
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
  if (cleaned.size() < 4) cleaned.insert(0, 4 - cleaned.size(), '0');
  return cleaned.substr(cleaned.size() - 4);
}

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

std::int64_t digitsValue(std::string_view text) {
  std::int64_t value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

std::int64_t IssuedNumbers::firstFreeFrom(std::int64_t n) {
  std::int64_t free = n;
  for (auto it = nextFree_.find(free); it != nextFree_.end(); it = nextFree_.find(free)) {
    free = it->second;
  }
  // Point every number on the way straight at the free one, so the next walk
  // through this run is one step.
  while (n != free) {
    auto it = nextFree_.find(n);
    n = it->second;
    it->second = free;
  }
  return free;
}

std::string IssuedNumbers::issue(std::string_view txNum) {
  std::int64_t candidate = 0;
  bool canonical = allDigits(txNum) && (txNum[0] != '0' || txNum.size() == 1);
  if (canonical) {
    candidate = digitsValue(txNum);
  } else {
    if (otherTexts_.emplace(txNum).second) return std::string(txNum);
    candidate = (allDigits(txNum) ? digitsValue(txNum) : 0) + 1;
  }
  std::int64_t free = firstFreeFrom(candidate);
  nextFree_[free] = free + 1;
  return std::to_string(free);
}

}  // namespace rxsplit
