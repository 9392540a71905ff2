#include "report/transactionnumbers.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "digest/md5.h"
#include "text/ascii.h"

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

std::string lastFourDigits(std::string_view text) {
  std::string cleaned;
  for (char c : text) {
    if (isDigit(c)) cleaned += c;
  }
  if (cleaned.size() < 4) cleaned.insert(0, 4 - cleaned.size(), '0');
  return cleaned.substr(cleaned.size() - 4);
}

StoreNumber StoreNumber::of(std::string_view storeNum) {
  StoreNumber store;
  for (char c : storeNum.substr(0, 4)) {
    if (store.value == 0 && c == '0') {
      ++store.leadingZeros;
    } else {
      store.value = static_cast<std::uint16_t>(store.value * 10 + (c - '0'));
    }
  }
  return store;
}

TransactionNumber makeInvoiceNumbers(std::string_view storeNum, int dayNum, std::int64_t din) {
  return makeInvoiceNumbers(StoreNumber::of(storeNum), dayNum, din);
}

IssuedNumbers::Block* IssuedNumbers::findBlock(std::uint64_t index) {
  return blocks_.find(index, [index](const Block& block) { return block.index == index; });
}

IssuedNumbers::Free IssuedNumbers::firstFreeAfter(Block* block) {
  // Every later block is absent (all free), full, or has room; a full
  // one's `next` skips full blocks.
  path_.clear();
  std::uint64_t index = block->index + 1;
  if (block->bits == ~std::uint64_t{0}) {
    path_.push_back(block);
    index = block->next;
  }
  for (;;) {
    block = findBlock(index);
    if (block == nullptr || block->bits != ~std::uint64_t{0}) break;
    path_.push_back(block);
    index = block->next;
  }
  for (Block* full : path_) full->next = index;
  return Free{index * 64 +
                  (block == nullptr ? 0 : static_cast<std::uint64_t>(std::countr_one(block->bits))),
              block};
}

void IssuedNumbers::take(std::uint64_t n) {
  const std::uint64_t index = n >> 6;
  const std::uint64_t bit = std::uint64_t{1} << (n & 63);
  auto [block, added] = blocks_.findOrAdd(
      index, [index](const Block& b) { return b.index == index; }, Block{index, bit, 0});
  block->bits |= bit;
  if (block->bits == ~std::uint64_t{0}) block->next = index + 1;
}

TransactionNumber IssuedNumbers::issue(TransactionNumber base) {
  std::uint64_t candidate = base.value();
  if (!base.isWhole()) {
    auto [entry, added] = others_.findOrAdd(
        base.bits(), [base](const TransactionNumber& other) { return other == base; }, base);
    if (added) return base;
    // Taken: a text with a "-" counts as 0, one with leading zeros as its
    // value; either way the next candidate is whole.
    candidate = base.hasMinus() ? 1 : base.value() + 1;
  }
  // One lookup finds the candidate's block, or adds it with the candidate
  // taken; the walk to a later block goes on from the block found, and
  // takes the number in the block it ends at.
  const std::uint64_t index = candidate >> 6;
  const std::uint64_t bit = std::uint64_t{1} << (candidate & 63);
  auto [block, added] = blocks_.findOrAdd(
      index, [index](const Block& b) { return b.index == index; }, Block{index, bit, 0});
  if (added) return TransactionNumber::whole(candidate);
  // Taken, or below the candidate: the numbers of the block it cannot take.
  const std::uint64_t unavailable = block->bits | (bit - 1);
  if (unavailable != ~std::uint64_t{0}) {
    const auto at = static_cast<unsigned>(std::countr_one(unavailable));
    takeIn(block, at);
    return TransactionNumber::whole(index * 64 + at);
  }
  const Free free = firstFreeAfter(block);
  if (free.block == nullptr) {
    take(free.number);
  } else {
    takeIn(free.block, static_cast<unsigned>(free.number & 63));
  }
  return TransactionNumber::whole(free.number);
}

void IssuedNumbers::takeIn(Block* block, unsigned at) {
  block->bits |= std::uint64_t{1} << at;
  if (block->bits == ~std::uint64_t{0}) block->next = block->index + 1;
}

}  // namespace rxsplit
