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

inline Found structure(std::uint64_t quoteParity, const Masks& m, Carry* carry) {
  const std::uint64_t inside = quoteParity ^ carry->inside;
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

/// What the steps of one scan write.
struct Lists {
  std::uint32_t* ends;  // room for every byte, and 8 places more
  std::size_t endCount;
  std::vector<std::uint32_t>* troubles;
  std::size_t troubleCount;
  std::vector<std::uint32_t>* doubled;
  std::size_t doubledCount;
};

#if defined(__GNUC__) || defined(__clang__)
#define RXSPLIT_SCAN_INLINE __attribute__((always_inline)) inline
#else
#define RXSPLIT_SCAN_INLINE inline
#endif

/// The steps from `from` to `to`, each step's masks by Width::masks and its
/// ends written by Width::writeEnds; one loop a width, so that its masks are
/// made in the loop.
template <typename Width>
RXSPLIT_SCAN_INLINE void scanSteps(const char* bytes, std::size_t from, std::size_t to,
                                   Lists* lists) {
  Carry carry;
  char last[64];
  for (std::size_t at = from; at < to; at += 64) {
    const char* data = bytes + at;
    std::uint64_t valid = ~std::uint64_t{0};
    if (to - at < 64) {
      // The last bytes, padded with bytes the scan passes over.
      std::memset(last, 0, sizeof last);
      std::memcpy(last, data, to - at);
      data = last;
      valid = (std::uint64_t{1} << (to - at)) - 1;
    }
    const Masks masks = Width::masks(data);
    const Found found = structure(Width::inside(masks.quote), masks, &carry);
    const auto base = static_cast<std::uint32_t>(at);
    lists->endCount += Width::writeEnds(found.ends & valid, base, lists->ends + lists->endCount);
    if (const std::uint64_t troubles = found.troubles & valid; troubles != 0) [[unlikely]] {
      std::vector<std::uint32_t>& list = *lists->troubles;
      if (list.size() < lists->troubleCount + 65) list.resize(2 * list.size() + 65);
      lists->troubleCount += writePlaces(troubles, base, list.data() + lists->troubleCount);
      if (const std::uint64_t doubled = found.doubled & valid; doubled != 0) {
        std::vector<std::uint32_t>& pairs = *lists->doubled;
        if (pairs.size() < lists->doubledCount + 65) pairs.resize(2 * pairs.size() + 65);
        lists->doubledCount += writePlaces(doubled, base, pairs.data() + lists->doubledCount);
      }
    }
  }
}

struct ByBytes {
  static Masks masks(const char* data) { return masksByBytes(data); }
  static std::uint64_t inside(std::uint64_t quotes) { return prefixXor(quotes); }
  static std::size_t writeEnds(std::uint64_t bits, std::uint32_t base, std::uint32_t* out) {
    return writePlaces(bits, base, out);
  }
};

void scanByBytes(const char* bytes, std::size_t from, std::size_t to, Lists* lists) {
  scanSteps<ByBytes>(bytes, from, to, lists);
}

#if defined(RXSPLIT_SCAN_SSE2)
struct BySse2 : ByBytes {
  static Masks masks(const char* data) { return masksSse2(data); }
};

void scanSse2(const char* bytes, std::size_t from, std::size_t to, Lists* lists) {
  scanSteps<BySse2>(bytes, from, to, lists);
}
#endif

#if defined(RXSPLIT_SCAN_AVX2)
#define RXSPLIT_SCAN_AVX2_TARGET __attribute__((target("avx2,bmi,popcnt,pclmul")))
struct ByAvx2 {
  RXSPLIT_SCAN_AVX2_TARGET static Masks masks(const char* data) { return masksAvx2(data); }
  // The carry-less product with all ones is the prefix XOR.
  RXSPLIT_SCAN_AVX2_TARGET static std::uint64_t inside(std::uint64_t quotes) {
    const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(quotes)),
                                                 _mm_set1_epi8(-1), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
  }
  // Eight places at a time whatever the bits: fewer branches the processor
  // can miss. The places past the count are written over later.
  RXSPLIT_SCAN_AVX2_TARGET static std::size_t writeEnds(std::uint64_t bits, std::uint32_t base,
                                                        std::uint32_t* out) {
    const auto count = static_cast<std::size_t>(std::popcount(bits));
    for (std::size_t n = 0; n < count; n += 8) {
      for (std::size_t k = 0; k < 8; ++k) {
        out[n + k] = base + static_cast<std::uint32_t>(std::countr_zero(bits));
        bits &= bits - 1;
      }
    }
    return count;
  }
};

RXSPLIT_SCAN_AVX2_TARGET void scanAvx2(const char* bytes, std::size_t from, std::size_t to,
                                       Lists* lists) {
  scanSteps<ByAvx2>(bytes, from, to, lists);
}
#endif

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
      return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("bmi") != 0 &&
             __builtin_cpu_supports("popcnt") != 0 && __builtin_cpu_supports("pclmul") != 0;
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
  const std::size_t size = to > from ? to - from : 0;
  if (ends_.size() < size + 9) ends_.resize(size + 9);
  if (troubles_.size() < 65) troubles_.resize(65);
  if (doubled_.size() < 65) doubled_.resize(65);
  Lists lists{ends_.data(), 0, &troubles_, 0, &doubled_, 0};
  switch (width) {
#if defined(RXSPLIT_SCAN_AVX2)
    case CsvScanWidth::Avx2:
      scanAvx2(bytes, from, to, &lists);
      break;
#endif
#if defined(RXSPLIT_SCAN_SSE2)
    case CsvScanWidth::Sse2:
      scanSse2(bytes, from, to, &lists);
      break;
#endif
    default:
      scanByBytes(bytes, from, to, &lists);
      break;
  }
  endCount_ = lists.endCount;
  troubleCount_ = lists.troubleCount;
  doubledCount_ = lists.doubledCount;
  ends_[endCount_] = kNone;
  troubles_[troubleCount_] = kNone;
  doubled_[doubledCount_] = kNone;
}

}  // namespace rxsplit
