/*
 * Builds a sale's base transaction number from the store name's digest, the day of the year and
 * the DIN, and then makes it unique among the numbers already issued. makeInvoiceNumbers joins the
 * parts; IssuedNumbers::issue takes the resulting text and returns it or the next free integer.
 * Taken integers live in a hash table of 64-bit blocks, which firstFreeFrom searches and take
 * updates. Texts that are not canonical integers are remembered apart.
 */
#include "report/makeinvoicenumbers.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "digest/md5.h"
#include "perioddate/perioddate.h"

namespace rxsplit {

Error convertStringToDigits(std::string_view str, std::string* digits) {
  Md5Digest digest;
  if (Error err = md5(str, &digest)) {
    digits->clear();
    return err;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  *digits = lastFourDigits(hex);
  return {};
}

// Digits are picked out wherever they stand, so "a1b2" gives "0012".
std::string lastFourDigits(std::string_view text) {
  std::string cleaned;
  for (char c : text) {
    if (c >= '0' && c <= '9') cleaned += c;
  }
  if (cleaned.size() < 4) cleaned.insert(0, 4 - cleaned.size(), '0');
  return cleaned.substr(cleaned.size() - 4);
}

// Store "1772", day 61 and DIN 2245678 give "17726178". The day is not padded, so the length of
// the result varies.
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
  // On failure the function returns before touching `txNum`.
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

// Expects digits only and does not check for overflow. Four store digits, a day of the year and
// two DIN characters make at most nine digits, far below the limit.
std::int64_t digitsValue(std::string_view text) {
  std::int64_t value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

// Gives the slot that holds `index`, or the empty one where it belongs. The table must have been
// allocated and must have an empty slot, or the loop would not end; take keeps at least half of
// them empty.
std::size_t IssuedNumbers::slotOf(std::int64_t index) const {
  std::size_t mask = blocks_.size() - 1;
  auto i = static_cast<std::size_t>((static_cast<std::uint64_t>(index) * 0x9E3779B97F4A7C15ULL) >>
                                    shift_);
  while (blocks_[i].index != kNoBlock && blocks_[i].index != index) i = (i + 1) & mask;
  return i;
}

IssuedNumbers::Block* IssuedNumbers::findBlock(std::int64_t index) {
  if (blocks_.empty()) return nullptr;
  Block& block = blocks_[slotOf(index)];
  return block.index == kNoBlock ? nullptr : &block;
}

std::int64_t IssuedNumbers::firstFreeFrom(std::int64_t n) {
  std::int64_t index = n >> 6;
  Block* block = findBlock(index);
  if (block == nullptr) return n;
  // Taken, or below n: the numbers of the block that n cannot take.
  std::uint64_t unavailable = block->bits | ((std::uint64_t{1} << (n & 63)) - 1);
  // For n = 70 the block is 1 and the six bits below 70 count as unavailable. If 70 is taken and
  // 71 is free, seven ones stand at the low end and the result is 64 + 7 = 71.
  if (unavailable != ~std::uint64_t{0}) return index * 64 + std::countr_one(unavailable);

  // Nothing free in n's block from n on. Every later block is absent (all
  // free), full, or has room; a full one's `next` skips full blocks.
  path_.clear();
  if (block->bits == ~std::uint64_t{0}) {
    path_.push_back(block);
    index = block->next;
  } else {
    // This block still has room below n, so it is not full and its `next` means nothing.
    ++index;
  }
  for (;;) {
    block = findBlock(index);
    if (block == nullptr || block->bits != ~std::uint64_t{0}) break;
    path_.push_back(block);
    index = block->next;
  }
  // Each full block passed now points straight at the block where the walk ended. The pointers
  // hold because nothing here adds to the table; take may move the blocks, but path_ is cleared
  // before its next use.
  for (Block* full : path_) full->next = index;
  return index * 64 + (block == nullptr ? 0 : std::countr_one(block->bits));
}

void IssuedNumbers::take(std::int64_t n) {
  // Growth comes before the lookup, so that slotOf has a table even for the first number.
  if ((blockCount_ + 1) * 2 > blocks_.size()) {
    std::vector<Block> old = std::move(blocks_);
    std::size_t size = old.empty() ? 256 : old.size() * 2;
    blocks_.assign(size, Block{kNoBlock, 0, 0});
    // The shift keeps as many top bits of the hash as the size needs: 256 slots give 56, which
    // leaves eight bits.
    shift_ = 64 - std::countr_zero(size);
    for (const Block& block : old) {
      if (block.index != kNoBlock) blocks_[slotOf(block.index)] = block;
    }
  }
  std::int64_t index = n >> 6;
  Block& block = blocks_[slotOf(index)];
  if (block.index == kNoBlock) {
    block = Block{index, 0, 0};
    ++blockCount_;
  }
  block.bits |= std::uint64_t{1} << (n & 63);
  if (block.bits == ~std::uint64_t{0}) block.next = index + 1;
}

std::string IssuedNumbers::issue(std::string_view txNum) {
  std::int64_t candidate = 0;
  bool canonical = allDigits(txNum) && (txNum[0] != '0' || txNum.size() == 1);
  if (canonical) {
    candidate = digitsValue(txNum);
  } else {
    // Such a text does not occupy its integer value. "0755567" is returned as it is the first
    // time; the second time the search starts at 755568.
    if (otherTexts_.emplace(txNum).second) return std::string(txNum);
    candidate = (allDigits(txNum) ? digitsValue(txNum) : 0) + 1;
  }
  std::int64_t free = firstFreeFrom(candidate);
  take(free);
  return std::to_string(free);
}

}  // namespace rxsplit
