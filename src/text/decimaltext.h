#pragma once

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

}  // namespace rxsplit
