#include "output/saletexts.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "text/decimaltext.h"

namespace rxsplit {
namespace {

// The texts below are written with room to spare (writeDecimalWithRoom):
// every field's room counts its longest text, and a field's bytes past its
// end are written over by what follows.
std::size_t writeDin(std::int64_t din, char* out) {
  char* end = out;
  auto magnitude = static_cast<std::uint64_t>(din);
  if (din < 0) {
    *end++ = '-';
    magnitude = 0 - magnitude;
  }
  return static_cast<std::size_t>(writeDecimalWithRoom(magnitude, end) - out);
}

// The text of a quantity that is not below 2^45 or not a number: to_chars
// rounds the exact binary value, ties to even, and keeps the sign of a
// negative value that rounds to zero.
std::size_t writeOtherQuantity(double quantity, char* out, std::size_t room) {
  auto put = [out](std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return text.size();
  };
  if (std::isnan(quantity)) return put("NaN");
  if (std::isinf(quantity)) return put(quantity > 0 ? "+Inf" : "-Inf");
  auto result = std::to_chars(out, out + room, quantity, std::chars_format::fixed, 1);
  return static_cast<std::size_t>(result.ptr - out);
}

// The text of `tenths` tenths with one decimal ("0.5", "30.0"), at `out`,
// which has room for twelve bytes; returns its end.
char* writeTenths(std::uint64_t tenths, char* out) {
  if constexpr (std::endian::native == std::endian::little) {
    if (tenths < 100000000) {
      // The last four digits with the point put before the last, after the
      // digits before them, if any; of four digits alone at most two
      // leading zeros are dropped: "0005" gives "0.5".
      auto last = static_cast<std::uint32_t>(tenths);
      int zeros = 0;
      std::uint64_t digits = 0;
      if (last >= 10000) {
        const std::uint32_t first = last / 10000;
        out = decimal_detail::storeUpToFour(first, out);
        digits = decimal_detail::fourDigitBytes(last - first * 10000);
      } else {
        digits = decimal_detail::fourDigitBytes(last);
        zeros = std::countr_zero((digits ^ 0x30303030U) | 0x00010000U) / 8;
      }
      const std::uint64_t text =
          ((digits & 0x00FFFFFFU) | std::uint64_t{'.'} << 24 | (digits >> 24) << 32) >> (8 * zeros);
      std::memcpy(out, &text, 8);
      return out + (5 - zeros);
    }
  }
  char* end = writeDecimalWithRoom(tenths / 10, out);
  end[0] = '.';
  end[1] = static_cast<char>('0' + tenths % 10);
  return end + 2;
}

std::size_t writeQuantity(double quantity, char* out, std::size_t room) {
  // The text is the integer nearest to ten times the exact value, ties to
  // even, in tenths: the general conversion costs ten times as much.
  // Rounding is monotonic and every half-integer below 2^52 is a double, so
  // a product that is not itself a half-integer lies on the same side of
  // each half-integer as the exact value: its nearest integer is the exact
  // value's. A product that is one (0.15 gives 1.5, as 0.25 does) lies on
  // the side its rounding error, which fma gives exactly, points to, or the
  // exact value is the halfway case.
  const double magnitude = std::fabs(quantity);
  if (!(magnitude < 0x1p45)) return writeOtherQuantity(quantity, out, room);
  const double tenths = magnitude * 10;
  // The floor, of a value not negative, and the exact difference from it.
  auto rounded = static_cast<std::int64_t>(tenths);
  const double off = tenths - static_cast<double>(rounded);
  if (off > 0.5) {
    ++rounded;
  } else if (off == 0.5) {
    const double error = std::fma(magnitude, 10, -tenths);
    if (error > 0 || (error == 0 && rounded % 2 != 0)) ++rounded;
  }
  char* end = out;
  // As to_chars does: the "-" of a negative value that rounds to zero and of
  // negative zero stays.
  if (std::signbit(quantity)) *end++ = '-';
  return static_cast<std::size_t>(writeTenths(static_cast<std::uint64_t>(rounded), end) - out);
}

char* putText(std::string_view text, char* out) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// The bytes that close one quoted field and open the next.
char* putFieldEdge(char* out) { return putText("\",\"", out); }

}  // namespace

void SaleTexts::set(const sale& s) {
  dinSize_ = writeDin(s.din, din_);
  // Sales stand in the order of the report, mostly by day: the date text is
  // made again only when the day changes.
  if (!dateSet_ || s.saleDate != dateDay_) {
    writeDayText(s.saleDate, date_);
    dateDay_ = s.saleDate;
    dateSet_ = true;
  }
  quantitySize_ = writeQuantity(s.quantity, quantity_, sizeof quantity_);
  rxNumSize_ = static_cast<std::size_t>(s.rxNum.writeText(rxNum_) - rxNum_);
}

SaleRecords::SaleRecords() = default;

const char* SaleRecords::dateText(SaleDay day) {
  DaySlot& slot = days_[static_cast<std::uint32_t>(day) % kDaySlots];
  if (!slot.set || slot.day != day) {
    writeDayText(day, slot.text);
    slot.day = day;
    slot.set = true;
  }
  return slot.text;
}

char* SaleRecords::writeCentral(const sale& s, std::string_view storeName, char* out) {
  *out++ = '"';
  out += writeDin(s.din, out);
  out = putFieldEdge(out);
  std::memcpy(out, dateText(s.saleDate), 10);
  out = putFieldEdge(out + 10);
  out += writeQuantity(s.quantity, out, SaleTexts::kQuantityRoom);
  out = putFieldEdge(out);
  out = s.rxNum.writeText(out);
  out = putFieldEdge(out);
  out = putText(storeName, out);
  return putText("\"\n", out);
}

char* SaleRecords::writePurchase(const sale& s, char* out) {
  *out++ = '"';
  out = s.rxNum.writeText(out);
  out = putFieldEdge(out);
  out += writeDin(s.din, out);
  out = putText("\",\"1\",\"", out);
  out += writeQuantity(s.quantity, out, SaleTexts::kQuantityRoom);
  out = putFieldEdge(out);
  std::memcpy(out, dateText(s.saleDate), 10);
  return putText("\"\n", out + 10);
}

}  // namespace rxsplit
