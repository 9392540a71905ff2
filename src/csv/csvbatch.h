#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/pagealigned.h"
#include "csv/csvcore.h"
#include "error.h"

namespace rxsplit {

class CsvReader;

/// The records a CsvReader found that end in one of its blocks, filled by
/// CsvReader::nextBatch. A batch owns everything its cells view: the block
/// they were read from and the copies of the cells that are not a plain run
/// of it. So the cells stay valid while the batch lives and until it is
/// filled again, whatever the reader does meanwhile (reads on, fills other
/// batches, is destroyed). This lets one thread find records while another
/// works through the batches found before: the reader touches a batch only
/// while it fills it, and never two batches at once.
///
/// Filling a batch again keeps its memory: a few batches handed round
/// between a reader and their user read a whole input without allocating
/// once they have grown to the size of a block. Moving a batch keeps its
/// cells valid; copying is not allowed (the copy's cells would view the
/// original).
class CsvBatch {
 public:
  CsvBatch() = default;
  CsvBatch(const CsvBatch&) = delete;
  CsvBatch& operator=(const CsvBatch&) = delete;
  CsvBatch(CsvBatch&&) = default;
  CsvBatch& operator=(CsvBatch&&) = default;
  ~CsvBatch() = default;

  /// The number of records, in input order.
  std::size_t size() const { return records_.size(); }

  /// The cells of record `i` (< size()).
  std::span<const std::string_view> cells(std::size_t i) const {
    const bool second = i >= secondFirst_;
    const std::size_t begin = i == 0 || i == secondFirst_ ? 0 : records_[i - 1].end;
    return {(second ? secondCells_ : cells_).data() + begin, records_[i].end - begin};
  }

  /// The line (from 1) on which record `i` starts, as CsvReader::recordLine
  /// gives it.
  std::int64_t line(std::size_t i) const { return records_[i].line; }

  /// The reader's error after the last record of the batch (the same text
  /// CsvReader::next gives), or no error.
  const Error& error() const { return error_; }

  /// Whether the input ended after the last record of the batch, without
  /// an error: no batch read after this one has records. The end is often
  /// found only by the read after a block, so the last records may come in
  /// a batch that has not ended, followed by an empty batch that has.
  bool ended() const { return ended_; }

 private:
  friend class CsvReader;

  // Its end is in cells_, or from secondFirst_ on in secondCells_.
  using Record = CsvRecordEnd;

  void clear() {
    cellCount_ = 0;
    secondFirst_ = SIZE_MAX;
    records_.clear();
    copyCount_ = 0;
    error_ = Error();
    ended_ = false;
  }

  // A string for a copied cell; a deque keeps its address as more are added.
  std::string& newCopy() {
    if (copyCount_ == copies_.size()) copies_.emplace_back();
    return copies_[copyCount_++];
  }

  // The cells of a record read by the table go after those in use.
  void putCells(const std::vector<std::string_view>& cells) {
    if (cells_.size() < cellCount_ + cells.size()) cells_.resize(cellCount_ + cells.size());
    std::copy(cells.begin(), cells.end(), cells_.begin() + static_cast<std::ptrdiff_t>(cellCount_));
    cellCount_ += cells.size();
  }

  // The first cellCount_ are in use. cells_ and secondCells_ keep the most
  // cells they have held, so that the room a cut writes into is not
  // written first to be made.
  std::vector<std::string_view> cells_;
  std::size_t cellCount_ = 0;
  // The cells of the records read from the second half of the block, taken
  // whole from the reader: records secondFirst_ and on, the batch's last.
  std::vector<std::string_view> secondCells_;
  std::size_t secondFirst_ = SIZE_MAX;
  std::vector<Record> records_;
  PageAlignedBytes block_;
  std::deque<std::string> copies_;  // the first copyCount_ are in use
  std::size_t copyCount_ = 0;
  Error error_;
  bool ended_ = false;
};

}  // namespace rxsplit
