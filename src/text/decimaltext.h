#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rxsplit {

namespace decimal_detail {

inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Two digits of `pair` (below 100) at `out`.
inline void putPair(std::uint32_t pair, char* out) {
  std::memcpy(out, kPairs + std::size_t{2} * pair, 2);
}

// Exactly four digits of `value` (below 10000), leading zeros included.
inline void putFour(std::uint32_t value, char* out) {
  const std::uint32_t high = value * 5243 >> 19;  // value / 100 for value below 43699
  putPair(high, out);
  putPair(value - high * 100, out + 2);
}

// Exactly eight digits of `value` (below 10^8), leading zeros included.
inline void putEight(std::uint32_t value, char* out) {
  putFour(value / 10000, out);
  putFour(value % 10000, out + 4);
}

// The digits of `value` (below 10^8), no leading zeros; returns the end.
inline char* putUpToEight(std::uint32_t value, char* out) {
  const int count = value < 10         ? 1
                    : value < 100      ? 2
                    : value < 1000     ? 3
                    : value < 10000    ? 4
                    : value < 100000   ? 5
                    : value < 1000000  ? 6
                    : value < 10000000 ? 7
                                       : 8;
  char* end = out + count;
  char* at = end;
  while (value >= 100) {
    const std::uint32_t rest = value / 100;
    at -= 2;
    putPair(value - rest * 100, at);
    value = rest;
  }
  if (value >= 10) {
    putPair(value, at - 2);
  } else {
    at[-1] = static_cast<char>('0' + value);
  }
  return end;
}

// The four digits of `value` (below 10000), leading zeros included, as the
// bytes of the result, the first in the lowest.
inline std::uint32_t fourDigitBytes(std::uint32_t value) {
  const std::uint32_t high = value * 5243 >> 19;  // value / 100
  std::uint16_t highPair;
  std::uint16_t lowPair;
  std::memcpy(&highPair, kPairs + std::size_t{2} * high, 2);
  std::memcpy(&lowPair, kPairs + std::size_t{2} * (value - high * 100), 2);
  if constexpr (std::endian::native == std::endian::little) {
    return highPair | std::uint32_t{lowPair} << 16;
  } else {
    return std::uint32_t{highPair} << 16 | lowPair;
  }
}

// The digits of `value` (below 10000), no leading zeros ("0" for zero), in
// four bytes stored at `out` whatever their number; returns their end.
inline char* storeUpToFour(std::uint32_t value, char* out) {
  std::uint32_t bytes = fourDigitBytes(value);
  int zeros = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Leading zeros are the low bytes that are '0'; the last digit stays.
    zeros = std::countr_zero((bytes ^ 0x30303030U) | 0x01000000U) / 8;
    bytes >>= 8 * zeros;
  } else {
    zeros = std::countl_zero((bytes ^ 0x30303030U) | 0x00000001U) / 8;
    bytes <<= 8 * zeros;
  }
  std::memcpy(out, &bytes, 4);
  return out + (4 - zeros);
}

// The digits of `value` (below 10^8), no leading zeros, in eight bytes
// stored at `out` whatever their number; returns their end.
inline char* storeUpToEight(std::uint32_t value, char* out) {
  if (value < 10000) return storeUpToFour(value, out);
  const std::uint32_t high = value / 10000;
  out = storeUpToFour(high, out);
  const std::uint32_t low = fourDigitBytes(value - high * 10000);
  std::memcpy(out, &low, 4);
  return out + 4;
}

}  // namespace decimal_detail

/// Writes the decimal digits of `value` at `out`, with no leading zeros
/// ("0" for zero), and nothing else (at most 20 bytes); returns the end.
/// The same text as std::to_chars, for less: eight digits are two groups of
/// four in 32-bit arithmetic, where to_chars, general over bases, divides
/// the whole value by 100 for every two. The output files hold three such
/// numbers per line.
inline char* writeDecimal(std::uint64_t value, char* out) {
  using namespace decimal_detail;
  if (value < 100000000) return putUpToEight(static_cast<std::uint32_t>(value), out);
  const std::uint64_t high = value / 100000000;
  const auto low = static_cast<std::uint32_t>(value % 100000000);
  if (high < 100000000) {
    out = putUpToEight(static_cast<std::uint32_t>(high), out);
  } else {
    out = putUpToEight(static_cast<std::uint32_t>(high / 100000000), out);
    putEight(static_cast<std::uint32_t>(high % 100000000), out);
    out += 8;
  }
  putEight(low, out);
  return out + 8;
}

/// Writes the same digits as writeDecimal, in fewer steps, for a text laid
/// out where there is room to spare: the bytes from the end it returns up
/// to `out` + 8 may be written too, and hold nothing in particular. So
/// `out` needs room for 8 bytes or the text, whichever is longer (at most
/// 20).
inline char* writeDecimalWithRoom(std::uint64_t value, char* out) {
  using namespace decimal_detail;
  if (value < 100000000) return storeUpToEight(static_cast<std::uint32_t>(value), out);
  std::uint64_t high = value / 100000000;
  const auto low = static_cast<std::uint32_t>(value - high * 100000000);
  if (high >= 100000000) {
    out = storeUpToEight(static_cast<std::uint32_t>(high / 100000000), out);
    high %= 100000000;
    putEight(static_cast<std::uint32_t>(high), out);
    out += 8;
  } else {
    out = storeUpToEight(static_cast<std::uint32_t>(high), out);
  }
  putEight(low, out);
  return out + 8;
}

}  // namespace rxsplit
