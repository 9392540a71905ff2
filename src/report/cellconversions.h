#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace rxsplit {

/// The DIN cell, unchanged: an optional "+" or "-", then one or more ASCII
/// digits (leading zeros allowed) and nothing else, within 64 bits.
/// Eight plain digits, the common cell, are read a word at a time.
std::optional<std::int64_t> parseDin(std::string_view cell);

/// parseDin read one character at a time, for every cell: the rule that
/// parseDin's word at a time is held to.
std::optional<std::int64_t> parseDinDigitByDigit(std::string_view cell);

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
