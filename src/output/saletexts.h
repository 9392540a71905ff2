#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "report/sale.h"

namespace rxsplit {

/// The texts of one sale's fields as both output files write them. The
/// views point into this object and change with the next set(). Each is
/// plain ASCII without a double quote, as a quoted CSV field needs no more.
class SaleTexts {
 public:
  void set(const sale& s);

  /// The DIN: its decimal digits, "-" before a negative value, no leading
  /// zeros ("0" for zero).
  std::string_view din() const { return {din_, dinSize_}; }
  /// The yyyy-mm-dd date (writeDayText).
  std::string_view date() const { return {date_, sizeof date_}; }
  /// The quantity: fixed-point with exactly one digit after the point,
  /// rounded from the exact binary value to the nearest tenth, halfway cases
  /// to the even digit (2.25 gives "2.2", 2.35 gives "2.4", 99.95 gives
  /// "100.0"). Every integer digit is written, never an exponent. A negative
  /// value keeps its "-" even when it rounds to zero, as does negative zero
  /// ("-0.0"). Not-a-number is "NaN", the infinities are "+Inf" and "-Inf".
  /// Independent of the locale.
  std::string_view quantity() const { return {quantity_, quantitySize_}; }
  /// The transaction number, "T" included (TransactionNumber::writeText).
  std::string_view rxNum() const { return {rxNum_, rxNumSize_}; }

 private:
  static constexpr std::size_t kDinRoom = std::numeric_limits<std::int64_t>::digits10 + 2;
  // The largest double has 309 integer digits; sign, point and one decimal
  // make up the rest.
  static constexpr std::size_t kQuantityRoom = std::numeric_limits<double>::max_exponent10 + 8;
  friend class SaleRecords;

  char din_[kDinRoom];
  char date_[10];
  char quantity_[kQuantityRoom];
  char rxNum_[TransactionNumber::kMaxTextSize];
  SaleDay dateDay_ = 0;  // the day date_ holds; none before the first set()
  bool dateSet_ = false;
  std::size_t dinSize_ = 0;
  std::size_t quantitySize_ = 0;
  std::size_t rxNumSize_ = 0;
};

/// Lays out the records of sales in the quoted CSV form straight where they
/// are to stand: the bytes CsvWriter::writePlainRecord writes of the fields
/// SaleTexts makes, without the texts made first and copied after.
class SaleRecords {
 public:
  /// The most bytes a record of either file takes besides its store name:
  /// the fields at their longest, their quotes, the commas and the line
  /// feed.
  static constexpr std::size_t kMaxSize = SaleTexts::kDinRoom + 10 + SaleTexts::kQuantityRoom +
                                          TransactionNumber::kMaxTextSize + 1 + std::size_t{5} * 3;

  SaleRecords();

  /// Writes at `out` the CentralSales.csv record of `s`: DIN, date,
  /// quantity, transaction number and `storeName`, which must be plain
  /// (isPlainField). `out` has room for kMaxSize + storeName.size() bytes;
  /// returns the end.
  char* writeCentral(const sale& s, std::string_view storeName, char* out);

  /// Writes at `out` the purchase file record of `s`: transaction number,
  /// DIN, the pack size "1", quantity and date. `out` has room for kMaxSize
  /// bytes; returns the end.
  char* writePurchase(const sale& s, char* out);

 private:
  const char* dateText(SaleDay day);

  // The texts of the days met lately, each in the slot its day gives: a
  // report covers a month or so, and a store's sales stand mostly in day
  // order.
  static constexpr std::size_t kDaySlots = 64;
  struct DaySlot {
    SaleDay day = 0;
    bool set = false;
    char text[10];
  };
  DaySlot days_[kDaySlots];
};

}  // namespace rxsplit
