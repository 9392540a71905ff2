#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/prefetch.h"

namespace rxsplit {

/// A transaction number in eight bytes. Its text is "T", then `leadingZeros`
/// zeros, then the decimal digits of `value`, then, for the base number of a
/// DIN from -9 to -1, "-" and that DIN's digit: "T17726178", "T0755567",
/// "T190961-5".
class TransactionNumber {
 public:
  static constexpr std::uint64_t kMaxValue = (std::uint64_t{1} << 56) - 1;

  TransactionNumber() = default;

  /// The number whose text is "T" and the decimal digits of `value`
  /// (at most kMaxValue).
  static TransactionNumber whole(std::uint64_t value) { return TransactionNumber(value, 0, 0); }

  /// The number whose text is "T" followed by `digits`: decimal digits (at
  /// most four of them leading zeros, a value up to kMaxValue), optionally
  /// ending in "-" and one digit after at least one other digit. Nothing for
  /// any other text.
  static std::optional<TransactionNumber> fromDigits(std::string_view digits);

  /// The number whose text is "T", `leadingZeros` zeros (at most four), the
  /// decimal digits of `value` (at most kMaxValue) and, when `minusDigit` is
  /// given, "-" and that digit: what fromDigits gives for that text.
  static TransactionNumber fromParts(std::uint64_t value, unsigned leadingZeros,
                                     std::optional<unsigned> minusDigit) {
    return TransactionNumber(value, leadingZeros, minusDigit ? kMinus | *minusDigit : 0);
  }

  /// True when the text is "T" and the decimal digits of value(), so that
  /// counting on from it is counting on from value().
  bool isWhole() const { return (bits_ & 0xFF) == 0; }
  /// True for the base number of a DIN from -9 to -1, whose text ends in "-"
  /// and a digit.
  bool hasMinus() const { return (bits_ & kMinus) != 0; }
  std::uint64_t value() const { return bits_ >> 8; }

  /// Writes the text, "T" included, at `out`, which has room for
  /// kMaxTextSize bytes; returns the end. The bytes after the end may be
  /// written too (they hold nothing in particular).
  static constexpr std::size_t kMaxTextSize = 1 + 4 + 17 + 2;
  char* writeText(char* out) const;

  /// The eight bytes, for hashing; equal numbers have equal bits.
  std::uint64_t bits() const { return bits_; }
  bool operator==(const TransactionNumber&) const = default;

 private:
  static constexpr unsigned kMinus = 0x10;

  TransactionNumber(std::uint64_t value, unsigned leadingZeros, unsigned minus)
      : bits_(value << 8 | leadingZeros << 5 | minus) {}

  // value << 8 | leading zeros << 5 | kMinus and the digit after the "-"
  std::uint64_t bits_ = 0;
};

/// The number of a store in its sales list's table of names.
using StoreId = std::uint32_t;

/// A calendar day as a count of days since 1970-01-01 (std::chrono::sys_days).
using SaleDay = std::int32_t;

/// Writes the yyyy-mm-dd text of `day` (a year from 0 to 9999) at `out`,
/// which has room for 10 bytes; returns the end.
char* writeDayText(SaleDay day, char* out);
std::string dayText(SaleDay day);

/// One sale: every dispensing of one store, DIN and day in the report,
/// merged. The reader creates sales; the writers only read them. The store
/// name stands in the list's table of names.
struct sale {
  StoreId store;            // the cleaned customer cell, in the list's names
  SaleDay saleDate;         // the dispensing day
  std::int64_t din;         // value of the DIN cell; leading zeros not kept
  double quantity;          // sum of the merged quantities, in report order
  TransactionNumber rxNum;  // unique in the list
};

/// Sales in the order each (store, DIN, day) first occurs in the report,
/// with the table of store names they point into. The sales lie in blocks of
/// fixed size, so the list grows without copying what it holds and without a
/// moment when an old and a new copy both take memory.
class SalesList {
 public:
  SalesList() = default;
  // A list moved from is empty.
  SalesList(SalesList&& other) noexcept
      : blocks_(std::move(other.blocks_)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        storeNames_(std::move(other.storeNames_)) {
    other.blocks_.clear();
    other.storeNames_.clear();
  }
  SalesList& operator=(SalesList&& other) noexcept {
    if (this == &other) return *this;
    blocks_ = std::move(other.blocks_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    storeNames_ = std::move(other.storeNames_);
    other.blocks_.clear();
    other.storeNames_.clear();
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const sale& operator[](std::size_t i) const { return blocks_[i / kBlockSales][i % kBlockSales]; }
  sale& operator[](std::size_t i) { return blocks_[i / kBlockSales][i % kBlockSales]; }

  /// Asks the memory for the sale at `i`, so that a read of it a little
  /// later finds it at hand.
  void prefetch(std::size_t i) const { rxsplit::prefetch(&(*this)[i]); }

  /// Appends `s`, whose store must be a number that addStore gave.
  void push_back(const sale& s) {
    // Here where the merge adds a sale, rather than through a call; a new
    // block is the rare case.
    if (size_ == capacity_) addBlock();
    (*this)[size_] = s;
    ++size_;
  }

  /// Adds `name` to the table of store names and gives its number; the
  /// caller keeps the names distinct.
  StoreId addStore(std::string name);
  const std::string& storeName(StoreId store) const { return storeNames_[store]; }
  const std::string& storeName(const sale& s) const { return storeNames_[s.store]; }
  std::size_t storeCount() const { return storeNames_.size(); }

  /// Forgets every sale and every store name.
  void clear();

  class const_iterator {
   public:
    using value_type = sale;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    const_iterator(const SalesList* list, std::size_t i) : list_(list), i_(i) {}
    const sale& operator*() const { return (*list_)[i_]; }
    const sale* operator->() const { return &(*list_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++i_;
      return before;
    }
    bool operator==(const const_iterator& other) const { return i_ == other.i_; }

   private:
    const SalesList* list_ = nullptr;
    std::size_t i_ = 0;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

 private:
  static constexpr std::size_t kBlockSales = std::size_t{1} << 16;  // 2 MiB, a large page

  struct FreeBlock {
    void operator()(sale* block) const;
  };

  void addBlock();

  std::vector<std::unique_ptr<sale[], FreeBlock>> blocks_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // the sales the blocks hold room for
  std::vector<std::string> storeNames_;
};

}  // namespace rxsplit
