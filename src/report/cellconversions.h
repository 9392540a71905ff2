#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace rxsplit {

/// The DIN cell, unchanged: an optional "+" or "-", then one or more ASCII
/// digits (leading zeros allowed) and nothing else, within 64 bits.
std::optional<std::int64_t> parseDin(std::string_view cell);

/// The quantity cell with every "," removed, as the nearest double:
/// - decimal: optional sign, digits with an optional point (at least one
///   digit), optional exponent "e"/"E" with optional sign and digits;
/// - hexadecimal: optional sign, "0x"/"0X", hex digits with an optional
///   point, and a mandatory "p"/"P" exponent of decimal digits;
/// - a single "_" only between two digits (of the mantissa or exponent);
/// - "inf" or "infinity" with optional sign, and "nan", in any letter case.
/// No space anywhere. A value beyond the largest double fails; one too small
/// for the smallest rounds to zero.
std::optional<double> parseQuantity(std::string_view cell);

}  // namespace rxsplit
