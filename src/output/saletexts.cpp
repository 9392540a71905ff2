#include "output/saletexts.h"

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

std::size_t writeQuantity(double quantity, char* out, std::size_t room) {
  // Nearly every quantity is near a tenth (whole ones, halves, sums of
  // tenths and hundredths), and its text is then the integer nearest to
  // ten times it: the general conversion below costs ten times as much.
  // Rounding is monotonic and every half-integer below 2^52 is a double, so
  // a product that is not itself a half-integer lies on the same side of
  // each half-integer as the exact value: its nearest integer is the exact
  // value's, with no halfway case. One that is (0.15 gives 1.5) goes the
  // general way. The difference from the integer is exact (near values).
  const double magnitude = std::fabs(quantity);
  if (magnitude < 0x1p45) {
    const double tenths = magnitude * 10;
    const auto rounded = static_cast<std::int64_t>(tenths + 0.5);
    const double off = tenths - static_cast<double>(rounded);
    if (off > -0.5 && off < 0.5) {
      const auto whole = static_cast<std::uint64_t>(rounded) / 10;
      const auto tenth = static_cast<std::uint64_t>(rounded) % 10;
      char* end = out;
      // As to_chars does: the "-" of a negative value that rounds to zero
      // and of negative zero stays.
      if (std::signbit(quantity)) *end++ = '-';
      end = writeDecimalWithRoom(whole, end);
      end[0] = '.';
      end[1] = static_cast<char>('0' + tenth);
      return static_cast<std::size_t>(end + 2 - out);
    }
  }
  auto put = [out](std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return text.size();
  };
  if (std::isnan(quantity)) return put("NaN");
  if (std::isinf(quantity)) return put(quantity > 0 ? "+Inf" : "-Inf");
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
