#include "output/saletexts.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "text/decimaltext.h"

namespace rxsplit {
namespace {

std::size_t writeDin(std::int64_t din, char* out) {
  char* end = out;
  auto magnitude = static_cast<std::uint64_t>(din);
  if (din < 0) {
    *end++ = '-';
    magnitude = 0 - magnitude;
  }
  return static_cast<std::size_t>(writeDecimal(magnitude, end) - out);
}

std::size_t writeQuantity(double quantity, char* out, std::size_t room) {
  auto put = [out](std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return text.size();
  };
  if (std::isnan(quantity)) return put("NaN");
  if (std::isinf(quantity)) return put(quantity > 0 ? "+Inf" : "-Inf");
  // Most quantities are whole or halves, whose text needs no rounding: the
  // general conversion below costs ten times as much.
  const double magnitude = std::fabs(quantity);
  // Below 2^52 a double and twice it convert to integers exactly when they
  // are whole (no call of floor).
  if (magnitude < 0x1p52 &&
      static_cast<double>(static_cast<std::int64_t>(magnitude * 2)) == magnitude * 2) {
    const auto whole = static_cast<std::int64_t>(magnitude);
    char* end = out;
    if (std::signbit(quantity)) *end++ = '-';
    end = writeDecimal(static_cast<std::uint64_t>(whole), end);
    *end++ = '.';
    *end++ = magnitude == static_cast<double>(whole) ? '0' : '5';
    return static_cast<std::size_t>(end - out);
  }
  // to_chars rounds the exact binary value, ties to even, and keeps the sign
  // of a negative value that rounds to zero.
  auto result = std::to_chars(out, out + room, quantity, std::chars_format::fixed, 1);
  return static_cast<std::size_t>(result.ptr - out);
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
