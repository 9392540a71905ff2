#include "csv/csvscan.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#define RXSPLIT_SCAN_X86 1
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define RXSPLIT_SCAN_SSE2 1
#endif
// GCC does not align the stack to 32 bytes on 64-bit Windows, where it
// spills 256-bit values with aligned moves; there the scan stays at SSE2.
#if (defined(__GNUC__) || defined(__clang__)) && !(defined(_WIN32) && !defined(__clang__))
#define RXSPLIT_SCAN_AVX2 1
#endif
#endif

namespace rxsplit {

namespace {

/// The bytes of one 64-byte step that the scan tells apart, a bit each.
struct Masks {
  std::uint64_t quote = 0;
  std::uint64_t comma = 0;
  std::uint64_t lf = 0;
  std::uint64_t cr = 0;
};

Masks masksByBytes(const char* data) {
  Masks m;
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    switch (data[i]) {
      case '"':
        m.quote |= bit;
        break;
      case ',':
        m.comma |= bit;
        break;
      case '\n':
        m.lf |= bit;
        break;
      case '\r':
        m.cr |= bit;
        break;
      default:
        break;
    }
  }
  return m;
}

#if defined(RXSPLIT_SCAN_SSE2)
Masks masksSse2(const char* data) {
  Masks m;
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (std::size_t i = 0; i < 4; ++i) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i));
    auto bits = [&](__m128i c) {
      return static_cast<std::uint64_t>(
                 static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, c))))
             << (16 * i);
    };
    m.quote |= bits(quote);
    m.comma |= bits(comma);
    m.lf |= bits(lf);
    m.cr |= bits(cr);
  }
  return m;
}
#endif

#if defined(RXSPLIT_SCAN_AVX2)
__attribute__((target("avx2"))) Masks masksAvx2(const char* data) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
  auto bits = [&](char c) __attribute__((target("avx2"))) {
    const __m256i wanted = _mm256_set1_epi8(c);
    const auto lo =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted)));
    const auto hi =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)));
    return std::uint64_t{lo} | (std::uint64_t{hi} << 32);
  };
  return Masks{bits('"'), bits(','), bits('\n'), bits('\r')};
}
#endif

/// Bit i set when an odd number of bits up to and including i are.
constexpr std::uint64_t prefixXor(std::uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

/// What one step hands the next: whether its last byte was inside quotes,
/// and what its last byte was.
struct Carry {
  std::uint64_t inside = 0;  // all ones or none
  std::uint64_t end = 1;     // a cell or record ended at the last byte (the start counts)
  std::uint64_t lineEnd = 1;
  std::uint64_t closing = 0;
  std::uint64_t cr = 0;
};

/// The ends and troubles (see CsvScanIndex) of one step's masks.
struct Found {
  std::uint64_t ends;
  std::uint64_t troubles;
  std::uint64_t doubled;
};

inline Found structure(const Masks& m, Carry* carry) {
  const std::uint64_t inside = prefixXor(m.quote) ^ carry->inside;
  const std::uint64_t ends = (m.comma | m.lf) & ~inside;
  const std::uint64_t lineEnds = m.lf & ~inside;
  const std::uint64_t opening = m.quote & inside;
  const std::uint64_t closing = m.quote & ~inside;
  const std::uint64_t afterEnd = (ends << 1) | carry->end;
  const std::uint64_t afterClosing = (closing << 1) | carry->closing;
  const std::uint64_t afterCr = (m.cr << 1) | carry->cr;
  const std::uint64_t afterLineEnd = (lineEnds << 1) | carry->lineEnd;
  const std::uint64_t troubles = (opening & ~afterEnd) | (afterClosing & ~(ends | m.cr)) |
                                 ((m.cr | m.lf) & inside) | (afterCr & ~m.lf) |
                                 (m.cr & afterLineEnd);
  carry->inside = std::uint64_t{0} - (inside >> 63);
  carry->end = ends >> 63;
  carry->lineEnd = lineEnds >> 63;
  carry->closing = closing >> 63;
  carry->cr = m.cr >> 63;
  return {ends, troubles, m.quote & afterClosing};
}

inline std::size_t writePlaces(std::uint64_t bits, std::uint32_t base, std::uint32_t* out) {
  std::size_t n = 0;
  while (bits != 0) {
    out[n++] = base + static_cast<std::uint32_t>(std::countr_zero(bits));
    bits &= bits - 1;
  }
  return n;
}

using MasksOf = Masks (*)(const char*);

}  // namespace

bool csvScanAvailable(CsvScanWidth width) {
#if defined(RXSPLIT_SCAN_SSE2)
  constexpr bool kSse2 = true;
#else
  constexpr bool kSse2 = false;
#endif
  switch (width) {
    case CsvScanWidth::Off:
    case CsvScanWidth::Bytes:
      return true;
    case CsvScanWidth::Sse2:
      return kSse2;
    case CsvScanWidth::Avx2:
#if defined(RXSPLIT_SCAN_AVX2)
      return __builtin_cpu_supports("avx2") != 0;
#else
      return false;
#endif
  }
  return false;
}

CsvScanWidth widestCsvScan() {
  static const CsvScanWidth widest = [] {
    for (CsvScanWidth width : {CsvScanWidth::Avx2, CsvScanWidth::Sse2}) {
      if (csvScanAvailable(width)) return width;
    }
    return CsvScanWidth::Bytes;
  }();
  return widest;
}

void CsvScanIndex::scan(CsvScanWidth width, const char* bytes, std::size_t from, std::size_t to) {
  MasksOf masksOf = masksByBytes;
#if defined(RXSPLIT_SCAN_SSE2)
  if (width == CsvScanWidth::Sse2) masksOf = masksSse2;
#endif
#if defined(RXSPLIT_SCAN_AVX2)
  if (width == CsvScanWidth::Avx2) masksOf = masksAvx2;
#endif
  const std::size_t size = to > from ? to - from : 0;
  if (ends_.size() < size + 1) ends_.resize(size + 1);
  if (troubles_.size() < 65) troubles_.resize(65);
  if (doubled_.size() < 65) doubled_.resize(65);
  endCount_ = 0;
  troubleCount_ = 0;
  doubledCount_ = 0;
  Carry carry;
  auto take = [&](const Masks& masks, std::size_t at, std::uint64_t valid) {
    const Found found = structure(masks, &carry);
    const auto base = static_cast<std::uint32_t>(at);
    endCount_ += writePlaces(found.ends & valid, base, ends_.data() + endCount_);
    if (const std::uint64_t troubles = found.troubles & valid; troubles != 0) {
      if (troubles_.size() < troubleCount_ + 65) troubles_.resize(2 * troubles_.size() + 65);
      troubleCount_ += writePlaces(troubles, base, troubles_.data() + troubleCount_);
      if (const std::uint64_t doubled = found.doubled & valid; doubled != 0) {
        if (doubled_.size() < doubledCount_ + 65) doubled_.resize(2 * doubled_.size() + 65);
        doubledCount_ += writePlaces(doubled, base, doubled_.data() + doubledCount_);
      }
    }
  };
  std::size_t at = from;
  for (; at + 64 <= to; at += 64) take(masksOf(bytes + at), at, ~std::uint64_t{0});
  if (at < to) {
    // The last bytes, padded with bytes the scan passes over.
    char last[64] = {};
    std::memcpy(last, bytes + at, to - at);
    take(masksOf(last), at, (std::uint64_t{1} << (to - at)) - 1);
  }
  ends_[endCount_] = kNone;
  troubles_[troubleCount_] = kNone;
  doubled_[doubledCount_] = kNone;
}

}  // namespace rxsplit
