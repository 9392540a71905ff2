#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "files/bytesource.h"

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
/// The input is read in blocks of `blockSize` bytes. A cell is handed out as
/// a view of the block; only a cell that holds a doubled quote or a CRLF
/// inside quotes, and the cells of a record that runs past the end of a
/// block, are copied. Memory beyond the block is one record.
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
  static constexpr std::size_t kDefaultBlockSize = 64 * 1024;

  /// `fileName` only labels errors. `source` must outlive the reader.
  CsvReader(std::string fileName, ByteSource* source,
               std::size_t blockSize = kDefaultBlockSize);

  /// Reads the next record into `cells` and sets `*gotRecord`; the views
  /// stay valid until the next call. At the end of the input sets it false
  /// and empties `cells`. On error `*gotRecord` is false and `cells`
  /// undefined.
  Error next(std::vector<std::string_view>* cells, bool* gotRecord);

  /// The line (from 1) on which the record last read starts.
  std::int64_t recordLine() const { return recordLine_; }

 private:
  enum class State {
    RecordStart,        // at the start of a line, no record begun
    RecordStartCR,      // a CR at the start of a line: empty line or cell text
    FieldStart,         // at the start of a cell
    Unquoted,           // in an unquoted cell
    UnquotedCR,         // a CR in an unquoted cell: line end or cell text
    Quoted,             // in a quoted cell
    QuotedCR,           // a CR in a quoted cell: CRLF becomes LF
    QuoteInQuoted,      // a quote in a quoted cell: closing, or first of ""
    AfterQuoteCR,       // a CR after a closing quote: must be a CRLF
  };
  enum class Step { Continue, RecordDone, Failed };

  // A byte's position in the block, or kNotInBlock for a byte that is not
  // there (the parts of a byte-order mark given back as text).
  static constexpr std::size_t kNotInBlock = SIZE_MAX;

  /// A cell of the record being read: a view of the block, or a copy.
  struct Cell {
    static constexpr std::size_t kView = SIZE_MAX;
    std::size_t begin = 0;  // of the view in the block
    std::size_t size = 0;
    std::size_t copy = kView;  // else its index in copies_
  };

  Step step(char c, std::size_t at);
  Step takeRuns();
  Step finish();
  Step endRecord();
  void beginRecord(std::int64_t line);
  void beginCell();
  void append(char c, std::size_t at);
  void appendRun(std::size_t at, std::size_t size);
  void appendRunToCopy(std::size_t at, std::size_t size);
  std::string& copyOf(Cell& cell);
  void copyRecordOutOfBlock();
  Step fail(std::int64_t line, std::int64_t column, std::string_view what);
  Error fill(bool* atEnd);
  void startLine(std::size_t at);
  std::int64_t columnOf(std::size_t at) const;
  std::int64_t quoteColumn() const;
  void carryLineOver();

  std::string fileName_;
  ByteSource* source_;
  std::vector<char> block_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool inputEnded_ = false;
  std::size_t bomMatched_ = 0;
  bool bomDone_ = false;

  State state_ = State::RecordStart;
  std::int64_t line_ = 1;        // line of the next byte
  std::int64_t byteLine_ = 1;    // line of the byte being stepped
  std::int64_t recordLine_ = 0;
  // Columns are counted only for an error message, from the bytes of the
  // line: those in the block from lineStart_, and before them (in blocks
  // already gone) columnsBefore_ characters, the last a high byte if
  // highBefore_. A position an error may need later (an opening quote, a CR
  // after a closing quote) is kept as a block position (quoteAt_, crAt_)
  // and turned into a column only when its line or its block is left.
  std::size_t lineStart_ = 0;
  std::int64_t columnsBefore_ = 0;
  bool highBefore_ = false;
  std::int64_t quoteLine_ = 0;
  std::size_t quoteAt_ = kNotInBlock;  // kNotInBlock: quoteColumn_ holds it
  std::int64_t quoteColumn_ = 0;
  std::int64_t crLine_ = 0;
  std::size_t crAt_ = kNotInBlock;     // kNotInBlock: crColumn_ holds it
  std::int64_t crColumn_ = 0;
  std::size_t expectedCells_ = 0;
  std::vector<std::string_view>* cells_ = nullptr;
  std::vector<Cell> record_;
  std::size_t cellCount_ = 0;
  Cell* cell_ = nullptr;
  std::vector<std::string> copies_;  // reused from record to record
  std::size_t copyCount_ = 0;
  Error error_;
};

}  // namespace rxsplit
