#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "report/sale.h"

namespace rxsplit {

/// The texts of one sale's fields as both output files write them. The
/// views point into this object and change with the next set().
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
  char din_[std::numeric_limits<std::int64_t>::digits10 + 2];
  char date_[10];
  // The largest double has 309 integer digits; sign, point and one decimal
  // make up the rest.
  char quantity_[std::numeric_limits<double>::max_exponent10 + 8];
  char rxNum_[TransactionNumber::kMaxTextSize];
  SaleDay dateDay_ = 0;  // the day date_ holds; none before the first set()
  bool dateSet_ = false;
  std::size_t dinSize_ = 0;
  std::size_t quantitySize_ = 0;
  std::size_t rxNumSize_ = 0;
};

}  // namespace rxsplit
