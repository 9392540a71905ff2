#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytesource.h"
#include "base/pagealigned.h"
#include "csv/csvbatch.h"
#include "csv/csvcore.h"
#include "error.h"
#include "process/helpslot.h"

namespace rxsplit {

/// Reads a dispensing report as CSV, one record at a time, strictly:
/// - cells are separated by ","; a record ends at LF or CRLF, or at the end
///   of the input; a CR that stands last in the input is dropped; a line
///   holding nothing but its line end is skipped (a line of spaces or of
///   commas is a record);
/// - a cell is quoted only when its very first byte is '"'; inside, '""'
///   stands for '"', commas and line ends belong to the cell, and CRLF is
///   read as LF; the closing quote must be followed by ",", a line end or
///   the end of the input;
/// - nothing is trimmed, cells are bytes, there are no comments;
/// - the first record fixes the number of cells of every later record;
/// - a UTF-8 byte-order mark at the very start is skipped (spreadsheets write
///   it before a quoted first cell).
/// The input is read in blocks of `blockSize` bytes and fed to a CsvCore,
/// which applies these rules; the reader only reads, and hands the blocks to
/// batches. A cell is handed out as a view of the block; only a cell that
/// holds a doubled quote or a CRLF inside quotes, and the cells of a record
/// that runs past the end of a block, are copied. Memory beyond the block is
/// one record, and in nextBatch the cells of the records of half a block.
///
/// Errors name the file, then the line and column (from 1; a column counts
/// UTF-8 characters) of the offending byte, or the line a record starts on:
///   "March.csv: line 7, column 12: bare \" in unquoted field"
///   "March.csv: line 7, column 12: text after closing \" in quoted field"
///   "March.csv: line 7, column 12: quoted field not closed at end of file"
///     (the position of the opening quote)
///   "March.csv: line 3: record has 3 cells, expected 4"
/// A failed read gives the source's error. After an error the reader gives
/// the same error again.
class CsvReader {
 public:
  static constexpr std::size_t kDefaultBlockSize = std::size_t{64} * 1024;

  /// `fileName` only labels errors. `source` must outlive the reader.
  CsvReader(std::string fileName, ByteSource* source, std::size_t blockSize = kDefaultBlockSize);

  /// Reads the next record into `cells` and sets `*gotRecord`; the views
  /// stay valid until the next call. At the end of the input sets it false
  /// and empties `cells`. On error `*gotRecord` is false and `cells`
  /// undefined.
  Error next(std::vector<std::string_view>* cells, bool* gotRecord);

  /// Clears `batch` and fills it with the next records: those that end in
  /// the reader's current block, at least one unless the input ends or an
  /// error comes first. The batch takes the block its cells view (the reader
  /// goes on in the batch's former block) and copies of the other cells, so
  /// they stay valid while the batch lives and is not filled again. A
  /// record that runs past the end of the block goes into the next batch.
  /// The end of the input or an error ends the batch: the records before it
  /// are in the batch, then ended() or error() (the error next() would
  /// give). After that every batch is empty and ended, or empty with the
  /// same error.
  void nextBatch(CsvBatch* batch);

  /// The line (from 1) on which the record last read starts.
  std::int64_t recordLine() const { return core_.recordLine(); }

  /// nextBatch cuts each block it reads at a line end near its middle and
  /// reads the halves at once: the second as if the cut stood outside
  /// quotes, in a core of its own, which is checked against where the
  /// first half left off; when the cut was inside a quoted cell, the second
  /// half is read again after the first. The batch then holds the records,
  /// lines and error that one reader going front to back finds. The second
  /// half waits for another thread in halfWaiting() and readWaitingHalf();
  /// the reader reads it itself when none has taken it once the first is
  /// read. `wake` is called whenever a half starts waiting (on the reader's
  /// thread).
  void onHalfWaiting(std::function<void()> wake) { half_.setWake(std::move(wake)); }
  bool halfWaiting() const { return half_.waiting(); }
  void readWaitingHalf() { half_.help(); }
  /// For a thread that does nothing else: reads every half that waits,
  /// yielding between looks, until `done` is set.
  void readWaitingHalvesUntil(const std::atomic<bool>& done);

  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;
  ~CsvReader();

 private:
  Error refill();
  void giveBlockTo(CsvBatch* batch);
  std::size_t cutOf(std::size_t got) const;
  void readSecondHalf(const char* bytes, std::size_t size);
  void joinSecondHalf();

  std::string fileName_;
  ByteSource* source_;
  PageAlignedBytes block_;
  CsvCore core_;
  bool inputEnded_ = false;
  Error error_;

  CsvBatch* batch_ = nullptr;             // being filled by nextBatch
  std::vector<std::string_view> record_;  // one record read by the table, for nextBatch

  // The second half of the block: read by halfCore_ into halfBatch_ (its
  // copied cells noted in halfCopies_ as places in halfBatch_'s cells).
  HelpSlot half_;
  bool halfPosted_ = false;
  std::size_t cut_ = 0;
  std::size_t got_ = 0;
  std::size_t halfExpected_ = 0;
  CsvCore halfCore_;
  CsvBatch halfBatch_;
  std::vector<std::string_view> halfRecord_;
  std::vector<std::size_t> halfCopies_;
};

}  // namespace rxsplit
