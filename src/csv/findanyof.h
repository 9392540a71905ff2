#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define RXSPLIT_FIND_WITH_SSE2 1
#endif

namespace rxsplit {

/// The position of the first byte of data[from, to) that is one of `Stops`,
/// or `to` when there is none. Three ways that give the same answer:
/// findAnyOfBytewise looks at one byte at a time (the rule); findAnyOfWords
/// at eight at a time in a uint64_t; findAnyOf, the one to call, at sixteen
/// with SSE2 where the target has it, else as findAnyOfWords.
template <char... Stops>
std::size_t findAnyOfBytewise(const char* data, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (((data[i] == Stops) || ...)) return i;
  }
  return to;
}

template <char... Stops>
std::size_t findAnyOfWords(const char* data, std::size_t from, std::size_t to) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    // A byte of x is zero where the high bit of the result is set; above the
    // lowest zero byte a borrow may mark others too, so only the lowest
    // mark of each stop is exact, and the lowest of all marks is the answer.
    auto zeroBytes = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    for (; from + 8 <= to; from += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + from, 8);
      const std::uint64_t marks =
          (zeroBytes(word ^ (kOnes * static_cast<unsigned char>(Stops))) | ...);
      if (marks != 0) return from + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    }
  }
  return findAnyOfBytewise<Stops...>(data, from, to);
}

template <char... Stops>
std::size_t findAnyOf(const char* data, std::size_t from, std::size_t to) {
#if defined(RXSPLIT_FIND_WITH_SSE2)
  for (; from + 16 <= to; from += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(Stops)))), ...);
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return from + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
  return findAnyOfWords<Stops...>(data, from, to);
}

}  // namespace rxsplit
