#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rxsplit {

/// How many bytes the scan looks at in one step. Every width gives the same
/// index; Bytes is the portable one, and Off leaves the scan out (CsvCore
/// then reads every byte through its table).
enum class CsvScanWidth : std::uint8_t { Off, Bytes, Sse2, Avx2 };

/// Whether this processor (and this build) can scan with `width`.
bool csvScanAvailable(CsvScanWidth width);

/// The widest width available: chosen once, at run time.
CsvScanWidth widestCsvScan();

/// The structure of bytes[from, to), read as CSV from the start of a record,
/// 64 bytes at a time: which bytes are inside quotes comes from the parity
/// of the quotes before them (a prefix XOR), as if every quote were an
/// opening, closing or doubled one.
///
/// ends() holds, in order, the places of the commas and line feeds outside
/// quotes: the ends of cells and records. troubles() holds places that a
/// record must not cover for its cells to be cut from ends() alone, as the
/// plain cells, quoted cells and CRLF ends of a report are: a quote that
/// neither opens a cell nor closes one before a comma or line end (a doubled
/// quote, a bare quote, text after a closing quote: marked at the quote or
/// the byte after it), a CR or LF inside quotes, a CR that no LF follows
/// (marked at the byte after it) and a CR that starts a line. Both end with
/// UINT32_MAX. A record that covers no trouble has exactly the cells the
/// grammar gives it; any other the grammar must read byte by byte.
///
/// doubled() holds, also in order and ending with UINT32_MAX, the troubles
/// that are a quote right after a closing one: the second quote of a
/// doubled quote. A record whose troubles are all doubled() still has the
/// cells between its ends, less their quotes, with each doubled quote read
/// as one: no other trouble can stand at such a place, and the quote keeps
/// the cell open as the grammar does.
class CsvScanIndex {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  /// The most bytes one scan takes (places are 32-bit).
  static constexpr std::size_t kMaxBytes = UINT32_MAX - 64;

  /// Scans bytes[from, to) (to <= kMaxBytes), replacing the index.
  void scan(CsvScanWidth width, const char* bytes, std::size_t from, std::size_t to);

  std::span<const std::uint32_t> ends() const { return {ends_.data(), endCount_ + 1}; }
  std::span<const std::uint32_t> troubles() const { return {troubles_.data(), troubleCount_ + 1}; }
  std::span<const std::uint32_t> doubled() const { return {doubled_.data(), doubledCount_ + 1}; }

 private:
  // Sized for the worst case once, so the scan writes without checking.
  std::vector<std::uint32_t> ends_;
  std::vector<std::uint32_t> troubles_;
  std::vector<std::uint32_t> doubled_;
  std::size_t endCount_ = 0;
  std::size_t troubleCount_ = 0;
  std::size_t doubledCount_ = 0;
};

}  // namespace rxsplit
