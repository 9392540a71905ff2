#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rxsplit {

/// Where the core stands in the CSV grammar (csvcore.cpp).
enum class CsvState : std::uint8_t;

/// What CsvCore::next found.
enum class CsvFound : std::uint8_t {
  Record,     // a record ended: cells() and recordLine() tell it
  NeedInput,  // the bytes fed are used up: feed more, or endInput()
  End,        // the input ended with no record left
  Fault,      // the input breaks the grammar: fault() tells where
};

/// A place where the input breaks the grammar: the line and column (from 1;
/// a column counts UTF-8 characters) and what is wrong there. A fault of a
/// whole record has column 0 and names the line the record starts on.
struct CsvFault {
  std::int64_t line = 0;
  std::int64_t column = 0;
  std::string what;
};

/// The CSV grammar of a dispensing report (see CsvReader for the rules),
/// applied to bytes it is given: it never reads, and never holds more than
/// one record of its own. The owner feeds the input piece by piece and asks
/// for the next record until the core needs more input.
///
/// A cell is handed out as a view of the piece fed; only a cell that holds a
/// doubled quote or a CRLF inside quotes, and the cells of a record that runs
/// past the end of a piece, are copies. So the owner must keep a piece
/// unchanged until the core answers NeedInput for it, and the cells of a
/// record valid only until the next call. After a fault every call gives the
/// same fault; after the end, the end.
class CsvCore {
 public:
  CsvCore();

  /// Gives the next piece of the input; call only after NeedInput (or
  /// first). An empty piece is taken as it is: the core answers NeedInput.
  void feed(std::span<const char> bytes);

  /// Says that no byte follows the pieces fed; call only after NeedInput.
  void endInput();

  /// Reads on to the next record, the end, a fault, or the end of the piece.
  /// On NeedInput the piece is no longer viewed: what the core still needs
  /// of it (the cells of the record open at its end, the column of an open
  /// quote) it has copied or counted.
  CsvFound next();

  /// The cells of the record last found (valid until the next call).
  void cells(std::vector<std::string_view>* cells) const;
  std::size_t cellCount() const { return cellCount_; }
  /// The line (from 1) on which the record last found starts.
  std::int64_t recordLine() const { return recordLine_; }

  /// Hands the copy that holds each copied cell of the record last found to
  /// `take(index, copy)`, which may swap the text out: the core reuses its
  /// copies only for later records.
  template <typename Take>
  void takeCopies(Take take) {
    for (std::size_t i = 0; copyCount_ != 0 && i < cellCount_; ++i) {
      if (record_[i].copy != Cell::kView) take(i, copies_[record_[i].copy]);
    }
  }

  const CsvFault& fault() const { return fault_; }

 private:
  /// A cell of the record being read: a view of the piece, or a copy.
  struct Cell {
    static constexpr std::size_t kView = SIZE_MAX;
    std::size_t begin = 0;  // of the view in the piece
    std::size_t size = 0;
    std::size_t copy = kView;  // else its index in copies_
  };

  void leavePiece();
  void beginRecord();
  void beginCell();
  void append(std::size_t at, std::size_t size);
  std::string& copyOf(Cell& cell);
  CsvFound endRecord();
  CsvFound fail(std::int64_t line, std::int64_t column, std::string_view what);
  void startLine(std::size_t at);
  std::int64_t columnOf(std::size_t at) const;
  void keepQuoteColumn();

  const char* bytes_ = nullptr;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool inputEnded_ = false;
  CsvState state_;

  std::int64_t line_ = 1;  // line of the next byte
  std::int64_t recordLine_ = 0;
  // The current line starts at lineStart_ in the piece, after
  // columnsBefore_ characters in pieces already left (the last a high byte
  // if highBefore_); columns are counted from there only for a fault.
  std::size_t lineStart_ = 0;
  std::int64_t columnsBefore_ = 0;
  bool highBefore_ = false;
  // The opening quote of the quoted cell being read, at quoteAt_ in the
  // piece; its column is taken into quoteColumn_ before its line or its
  // piece is left.
  std::int64_t quoteLine_ = 0;
  std::size_t quoteAt_ = SIZE_MAX;
  std::int64_t quoteColumn_ = 0;

  std::size_t expectedCells_ = 0;
  std::vector<Cell> record_;
  std::size_t cellCount_ = 0;
  Cell* cell_ = nullptr;
  std::vector<std::string> copies_;  // reused from record to record
  std::size_t copyCount_ = 0;
  CsvFault fault_;
  bool failed_ = false;
};

}  // namespace rxsplit
