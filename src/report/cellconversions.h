#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace rxsplit {

/// parseDin read one character at a time, for every cell: the rule that
/// parseDin's word at a time is held to.
std::optional<std::int64_t> parseDinDigitByDigit(std::string_view cell);

namespace dinword {

/// Whether the eight bytes of `word` are all ASCII digits: each byte's high
/// nibble 3 and, six added, still 3 (so its low nibble at most 9).
inline bool allDigits(std::uint64_t word) {
  constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ULL;
  constexpr std::uint64_t kThrees = 0x3030303030303030ULL;
  return (word & kHigh) == kThrees && ((word + 0x0606060606060606ULL) & kHigh) == kThrees;
}

/// The value of eight ASCII digits loaded little-endian, the first digit in
/// the lowest byte: pairs, then fours, then the eight, each a multiply.
inline std::uint64_t eightDigitsValue(std::uint64_t word) {
  word -= 0x3030303030303030ULL;
  word = (word * 10) + (word >> 8);
  return (((word & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
          (((word >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
         32;
}

}  // namespace dinword

/// The DIN cell, unchanged: an optional "+" or "-", then one or more ASCII
/// digits (leading zeros allowed) and nothing else, within 64 bits.
/// Eight plain digits, the common cell, are read a word at a time, here
/// where the row is converted rather than through a call.
inline std::optional<std::int64_t> parseDin(std::string_view cell) {
  if constexpr (std::endian::native == std::endian::little) {
    if (cell.size() == 8) {
      std::uint64_t word;
      std::memcpy(&word, cell.data(), sizeof word);
      if (dinword::allDigits(word)) {
        return static_cast<std::int64_t>(dinword::eightDigitsValue(word));
      }
    }
  }
  return parseDinDigitByDigit(cell);
}

/// The quantity cell as the nearest double, a finite value or nothing:
/// - decimal: optional sign, digits with an optional point (at least one
///   digit), optional exponent "e"/"E" with optional sign and digits;
/// - commas only as thousands separators in the integer part of a decimal
///   number: a first group of one to three digits, then groups of exactly
///   three ("1,234.5", "12,345,678"). Any other comma fails ("0,5", "7,5",
///   "1.234,5", "12,34", "1,2,3"): a decimal comma must not be read as 5
///   for 0.5;
/// - hexadecimal: optional sign, "0x"/"0X", hex digits with an optional
///   point, and a mandatory "p"/"P" exponent of decimal digits;
/// - a single "_" only between two digits (of the mantissa or exponent).
/// No space anywhere. The words for infinity and not-a-number fail, and so
/// does a value beyond the largest double; one too small for the smallest
/// rounds to zero.
std::optional<double> parseQuantity(std::string_view cell);

/// The quantity of the plain forms most reports hold: at most 15 digits in
/// all, in the integer part either plain or grouped in thousands by commas,
/// then optionally a point and one or more digits ("30", "0.5", "1,000",
/// "12,345.25"); no sign, no exponent. Such a cell is the integer of its
/// digits divided by a power of ten, both exact in a double, so the division
/// gives the nearest double, as parseQuantity's general conversion does.
/// Nothing for any other cell, whatever parseQuantity makes of it.
std::optional<double> parsePlainQuantity(std::string_view cell);

}  // namespace rxsplit
