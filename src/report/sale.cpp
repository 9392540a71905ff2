#include "report/sale.h"

#include <chrono>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "process/largepages.h"
#include "text/decimaltext.h"

namespace rxsplit {

static_assert(std::is_trivially_copyable_v<sale> && sizeof(sale) == 32,
              "a sale stays four words: the list of ten million sales is sized by it");

std::optional<TransactionNumber> TransactionNumber::fromDigits(std::string_view digits) {
  unsigned minus = 0;
  // Needs a digit before the "-": "-5" is too short to enter here and fails in the digit loop
  // below.
  if (digits.size() >= 3 && digits[digits.size() - 2] == '-') {
    char last = digits.back();
    if (last < '0' || last > '9') return std::nullopt;
    minus = kMinus | static_cast<unsigned>(last - '0');
    digits.remove_suffix(2);
  }
  if (digits.empty()) return std::nullopt;
  // The last digit never counts as a leading zero, so "0" is value 0 with no zeros and "00000" is
  // value 0 with four.
  unsigned zeros = 0;
  while (zeros + 1 < digits.size() && digits[zeros] == '0') ++zeros;
  if (zeros > 4) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits.substr(zeros)) {
    if (c < '0' || c > '9') return std::nullopt;
    // Tested before multiplying, so value never passes kMaxValue: after 7205759403792793 a 5 still
    // fits, a 6 does not.
    if (value > (kMaxValue - static_cast<std::uint64_t>(c - '0')) / 10) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return TransactionNumber(value, zeros, minus);
}

char* TransactionNumber::writeText(char* out) const {
  // Each piece is written whole and the end moved past the bytes that
  // belong, all within kMaxTextSize: "T", four zeros, the value's digits
  // with room to spare, the minus and its digit.
  out[0] = 'T';
  std::memset(out + 1, '0', 4);
  out += 1 + ((bits_ >> 5) & 0x7);
  out = writeDecimalWithRoom(value(), out);
  out[0] = '-';
  out[1] = static_cast<char>('0' + (bits_ & 0xF));
  return out + ((bits_ & kMinus) != 0 ? 2 : 0);
}

char* writeDayText(SaleDay day, char* out) {
  std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(day))};
  auto put = [&out](unsigned value, int width) {
    // Fills from the right, which pads with zeros: 3 at width 2 gives "03".
    for (int i = width - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
    out += width;
  };
  put(static_cast<unsigned>(static_cast<int>(date.year())) % 10000, 4);
  *out++ = '-';
  put(static_cast<unsigned>(date.month()), 2);
  *out++ = '-';
  put(static_cast<unsigned>(date.day()), 2);
  return out;
}

std::string dayText(SaleDay day) {
  char text[10];
  return std::string(text, writeDayText(day, text));
}

// A block is one large page where the system gives them, on its boundary:
// the merge reads a sale where its slot points and the writer of the
// purchase files each store's sales, both across all blocks at random, and
// with small pages nearly every such read waits for the page's address.
// No sale straddles two cache lines either.
constexpr std::align_val_t kBlockAlignment{kLargePageSize};

void SalesList::FreeBlock::operator()(sale* block) const {
  ::operator delete(block, kBlockAlignment);
}

void SalesList::addBlock() {
  constexpr std::size_t kBlockBytes = kBlockSales * sizeof(sale);
  static_assert(kBlockBytes == kLargePageSize && 64 % sizeof(sale) == 0);
  // Left uninitialised: a block's memory is taken only as sales fill it,
  // a large page at once where there are.
  blocks_.emplace_back(static_cast<sale*>(::operator new(kBlockBytes, kBlockAlignment)));
  preferLargePages(blocks_.back().get(), kBlockBytes);
  capacity_ += kBlockSales;
}

StoreId SalesList::addStore(std::string name) {
  storeNames_.push_back(std::move(name));
  return static_cast<StoreId>(storeNames_.size() - 1);
}

void SalesList::clear() {
  blocks_.clear();
  size_ = 0;
  capacity_ = 0;
  storeNames_.clear();
}

}  // namespace rxsplit
