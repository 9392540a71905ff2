#include "report/cellconversions.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "text/ascii.h"

namespace rxsplit {

namespace {

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

/// `text` without the commas of its integer part, when they separate
/// thousands: a first group of one to three digits, then groups of exactly
/// three, the part ending at the end or at a character that is neither digit
/// nor comma. Any other comma (in a fraction, an exponent, "0,5", "12,34",
/// "1,2,3") fails: decimal commas must not pass as thousands.
bool removeThousandsSeparators(std::string_view text, std::string* out) {
  std::size_t end = 0;
  while (end < text.size() && (isDigit(text[end]) || text[end] == ',')) ++end;
  std::string_view integer = text.substr(0, end);
  std::size_t group = 0;
  bool firstGroup = true;
  for (char c : integer) {
    if (c != ',') {
      ++group;
      continue;
    }
    if (firstGroup ? (group < 1 || group > 3) : group != 3) return false;
    firstGroup = false;
    group = 0;
  }
  if (group != 3) return false;
  // A comma and an underscore in one number leave its grouping unclear.
  if (text.substr(end).find_first_of(",_") != std::string_view::npos) return false;
  out->clear();
  for (char c : integer) {
    if (c != ',') *out += c;
  }
  out->append(text.substr(end));
  return true;
}

/// A number's text as from_chars takes it, without sign, "0x" and
/// underscores, and the order of its magnitude: enough to tell an overflow
/// from an underflow when from_chars finds the value out of range.
struct NumberText {
  bool hex = false;
  std::string number;
  std::int64_t leadingDigits = 0;    // integer digits from the first non-zero one
  std::int64_t zerosAfterPoint = 0;  // fraction zeros before the first non-zero digit
  std::int64_t exponent = 0;
};

/// An underscore must stand between two digits of the same part.
bool underscoreOk(std::string_view s, std::size_t i, bool (*digit)(char)) {
  return i > 0 && digit(s[i - 1]) && i + 1 < s.size() && digit(s[i + 1]);
}

/// Takes the mantissa's digits and point from `s` at `*i` into `out`;
/// false when it holds no digit or a misplaced underscore.
bool scanMantissa(std::string_view s, std::size_t* i, NumberText* out) {
  auto isMantissaDigit = out->hex ? isHexDigit : isDigit;
  std::int64_t digits = 0;
  bool nonZero = false;
  bool point = false;
  for (; *i < s.size(); ++*i) {
    const char c = s[*i];
    if (isMantissaDigit(c)) {
      ++digits;
      if (c != '0') nonZero = true;
      if (!point && nonZero) ++out->leadingDigits;
      if (point && !nonZero) ++out->zerosAfterPoint;
      out->number += c;
    } else if (c == '_') {
      if (!underscoreOk(s, *i, isMantissaDigit)) return false;
    } else if (c == '.' && !point) {
      point = true;
      out->number += c;
    } else {
      break;
    }
  }
  return digits > 0;
}

/// Takes the exponent ("e", or "p" for a hexadecimal number, an optional
/// sign and decimal digits) from `s` at `*i` into `out`; false when it is
/// malformed, or missing from a hexadecimal number.
bool scanExponent(std::string_view s, std::size_t* i, NumberText* out) {
  if (*i >= s.size() || lower(s[*i]) != (out->hex ? 'p' : 'e')) return !out->hex;
  out->number += s[(*i)++];
  bool negative = false;
  if (*i < s.size() && (s[*i] == '+' || s[*i] == '-')) {
    negative = s[*i] == '-';
    out->number += s[(*i)++];
  }
  constexpr std::int64_t kExponentLimit = 1'000'000'000'000;
  std::size_t digits = 0;
  for (; *i < s.size(); ++*i) {
    const char c = s[*i];
    if (isDigit(c)) {
      ++digits;
      out->exponent = std::min(out->exponent * 10 + (c - '0'), kExponentLimit);
      out->number += c;
    } else if (c == '_') {
      if (!underscoreOk(s, *i, isDigit)) return false;
    } else {
      break;
    }
  }
  if (negative) out->exponent = -out->exponent;
  return digits > 0;
}

/// The value of a scanned number: nothing for an overflow, zero for an
/// underflow.
std::optional<double> convertNumber(const NumberText& text) {
  const std::string& number = text.number;
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                   text.hex ? std::chars_format::hex : std::chars_format::general);
  if (end != number.data() + number.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    const std::int64_t digitWidth = text.hex ? 4 : 1;
    const std::int64_t magnitude = text.leadingDigits > 0
                                       ? (text.leadingDigits - 1) * digitWidth + text.exponent
                                       : -(text.zerosAfterPoint + 1) * digitWidth + text.exponent;
    if (magnitude >= 0) return std::nullopt;
    return 0.0;
  }
  if (ec != std::errc()) return std::nullopt;
  return value;
}

/// Whether the eight bytes of `word` are all ASCII digits: each byte's high
/// nibble 3 and, six added, still 3 (so its low nibble at most 9).
bool allDigits(std::uint64_t word) {
  constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ULL;
  constexpr std::uint64_t kThrees = 0x3030303030303030ULL;
  return (word & kHigh) == kThrees && ((word + 0x0606060606060606ULL) & kHigh) == kThrees;
}

/// The value of eight ASCII digits loaded little-endian, the first digit in
/// the lowest byte: pairs, then fours, then the eight, each a multiply.
std::uint64_t eightDigitsValue(std::uint64_t word) {
  word -= 0x3030303030303030ULL;
  word = (word * 10) + (word >> 8);
  return (((word & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
          (((word >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
         32;
}

}  // namespace

std::optional<std::int64_t> parseDin(std::string_view cell) {
  // A DIN is eight digits: most cells are read in one word.
  if constexpr (std::endian::native == std::endian::little) {
    if (cell.size() == 8) {
      std::uint64_t word;
      std::memcpy(&word, cell.data(), sizeof word);
      if (allDigits(word)) return static_cast<std::int64_t>(eightDigitsValue(word));
    }
  }
  return parseDinDigitByDigit(cell);
}

std::optional<std::int64_t> parseDinDigitByDigit(std::string_view cell) {
  std::string_view digits = cell;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  // Eighteen digits always fit; a longer cell is left to from_chars, which
  // tells an overflow.
  std::uint64_t magnitude = 0;
  for (char c : digits) {
    if (!isDigit(c)) return std::nullopt;
    magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
  }
  if (digits.size() <= 18) {
    const auto value = static_cast<std::int64_t>(magnitude);
    return cell[0] == '-' ? -value : value;
  }
  // from_chars takes a "-" but no "+".
  std::string_view text = cell[0] == '+' ? digits : cell;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parsePlainQuantity(std::string_view cell) {
  constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::uint64_t mantissa = 0;
  std::size_t digits = 0;
  std::size_t i = 0;
  std::size_t group = 0;  // digits since the start or the last comma
  bool grouped = false;
  for (; i < cell.size(); ++i) {
    const char c = cell[i];
    if (isDigit(c)) {
      mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
      ++digits;
      ++group;
    } else if (c == ',' && (grouped ? group == 3 : group >= 1 && group <= 3)) {
      grouped = true;
      group = 0;
    } else {
      break;
    }
  }
  if (group == 0 || (grouped && group != 3)) return std::nullopt;
  std::size_t fractionDigits = 0;
  if (i < cell.size() && cell[i] == '.') {
    for (++i; i < cell.size() && isDigit(cell[i]); ++i) {
      mantissa = mantissa * 10 + static_cast<unsigned>(cell[i] - '0');
      ++fractionDigits;
    }
    if (fractionDigits == 0) return std::nullopt;
  }
  if (i != cell.size() || digits + fractionDigits > 15) return std::nullopt;
  return static_cast<double>(mantissa) / kPowersOfTen[fractionDigits];
}

std::optional<double> parseQuantity(std::string_view cell) {
  if (std::optional<double> plain = parsePlainQuantity(cell)) return plain;
  std::string_view s = cell;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  std::string withoutSeparators;
  if (s.find(',') != std::string_view::npos) {
    if (!removeThousandsSeparators(s, &withoutSeparators)) return std::nullopt;
    s = withoutSeparators;
  }
  NumberText text;
  text.hex = s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  if (text.hex) s.remove_prefix(2);
  text.number.reserve(s.size());
  std::size_t i = 0;
  if (!scanMantissa(s, &i, &text) || !scanExponent(s, &i, &text) || i != s.size()) {
    return std::nullopt;
  }
  std::optional<double> value = convertNumber(text);
  if (value && negative) *value = -*value;
  return value;
}

}  // namespace rxsplit
