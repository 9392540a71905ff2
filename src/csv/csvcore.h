#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "csv/csvscan.h"

namespace rxsplit {

/// Where the core stands in the CSV grammar (csvcore.cpp).
enum class CsvState : std::uint8_t;
/// What the core does with a byte, by the grammar's table (csvcore.cpp).
enum class CsvAction : std::uint8_t;

/// What CsvCore::next found.
enum class CsvFound : std::uint8_t {
  Record,     // a record ended: cells() and recordLine() tell it
  NeedInput,  // the bytes fed are used up: feed more, or endInput()
  End,        // the input ended with no record left
  Fault,      // the input breaks the grammar: fault() tells where
};

/// Where a record's cells end among the cells they were put after, and the
/// line (from 1) it starts on.
struct CsvRecordEnd {
  std::size_t end;
  std::int64_t line;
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
///
/// Where a piece holds whole records, the core cuts them from a CsvScanIndex
/// of the piece, made with `scan` (Off: every byte goes through the table);
/// a record the index cannot vouch for is read through the table, which
/// stays the rule: the records, lines and faults are the same either way.
class CsvCore {
 public:
  explicit CsvCore(CsvScanWidth scan = widestCsvScan());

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
  /// next(), with the cells of a record put after what `cells` holds
  /// instead of kept for cells(); on a fault `cells` may hold more.
  CsvFound next(std::vector<std::string_view>* cells);

  /// Cuts, one after the other, the records from here on in the piece that
  /// the index vouches for and that have the cells the first record fixed:
  /// their cells written into `cells` from `*cellsUsed` on (the vector
  /// grown when it is short, never shrunk) and `*cellsUsed` moved past
  /// them, each record's end and line put after what `records` holds.
  /// Stops before any other record (left to next()) and gives how many it
  /// cut. The copies of their cells that held a doubled quote are handed
  /// out by takeCutCopies before the next call.
  std::size_t cutRecords(std::vector<std::string_view>* cells, std::size_t* cellsUsed,
                         std::vector<CsvRecordEnd>* records);

  /// Hands each copy the last cutRecords made to `take(index, copy)`, with
  /// the index of its cell in the cells it was put after; `take` swaps the
  /// text out and points the cell at it (the core's cell may view a copy
  /// that has since moved).
  template <typename Take>
  void takeCutCopies(Take take) {
    for (std::size_t c = 0; c < cutCopyCount_; ++c) take(cutCopyCells_[c], copies_[c]);
    cutCopyCount_ = 0;
  }

  /// The cells of the record last found (valid until the next call).
  void cells(std::vector<std::string_view>* cells) const;
  /// The same, put after what `cells` holds.
  void appendCells(std::vector<std::string_view>* cells) const;
  /// The line (from 1) on which the record last found starts.
  std::int64_t recordLine() const { return recordLine_; }

  /// Hands the copy that holds each copied cell of the record last found to
  /// `take(index, copy)`, which may swap the text out: the core reuses its
  /// copies only for later records.
  template <typename Take>
  void takeCopies(Take take) {
    if (cut_) {
      for (std::size_t c = 0; c < copyCount_; ++c) take(cutCopyCells_[c], copies_[c]);
      return;
    }
    for (std::size_t i = 0; copyCount_ != 0 && i < cellCount_; ++i) {
      if (record_[i].copy != Cell::kView) take(i, copies_[record_[i].copy]);
    }
  }

  const CsvFault& fault() const { return fault_; }

  /// Starts the core afresh at the start of a record, past the start of
  /// the input, with `expectedCells` cells to a record (0: as many as its
  /// first record has). It keeps the memory it has grown.
  void restartAtRecord(std::size_t expectedCells);

  /// The line feeds read so far (the line of the next byte, less one).
  std::int64_t lineFeeds() const { return line_ - 1; }

  /// The cells of a record once the first record has fixed them, else 0.
  std::size_t expectedCells() const { return expectedCells_; }

  /// Whether the core is at the start of a record, having used up what it
  /// was fed, and has no fault.
  bool atRecordStart() const;

  /// Takes this core, restarted (restartAtRecord) at the start of a line,
  /// as the one that goes on where `before` stopped: its lines follow
  /// before's, and before's cells to a record hold when it had none.
  void followOn(const CsvCore& before);

 private:
  /// A cell of the record being read: a view of the piece, or a copy.
  struct Cell {
    static constexpr std::size_t kView = SIZE_MAX;
    std::size_t begin = 0;  // of the view in the piece
    std::size_t size = 0;
    std::size_t copy = kView;  // else its index in copies_
  };

  // The steps of next().
  bool cutScannedRecord(std::vector<std::string_view>* cells);
  CsvFound cutFound();
  void undouble(std::string_view* cells, std::size_t firstIndex, std::size_t from, std::size_t to);
  bool scanPiece();
  CsvFound walkTable();
  std::optional<CsvFound> act(CsvAction action, int c, std::size_t at);
  void takeRun(std::size_t at);
  void endCell(std::size_t at);
  CsvFound finishRecord(int c, std::size_t at, bool dropCR);
  CsvFound faultAt(CsvAction action, std::size_t at);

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

  CsvScanWidth scan_;
  CsvScanIndex index_;
  bool scanned_ = false;   // the index is of this piece
  std::size_t endAt_ = 0;  // the first place in the index not before pos_
  std::size_t troubleAt_ = 0;
  std::size_t doubledAt_ = 0;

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
  // A record cut from the index is kept as the views it is handed out as
  // (in views_ for next() without cells), its copies made for the cells in
  // cutCopyCells_.
  bool cut_ = false;
  std::vector<std::string_view> views_;
  std::vector<std::size_t> cutCopyCells_;
  std::size_t cutCopyCount_ = 0;  // copies of cutRecords not yet taken
  Cell* cell_ = nullptr;
  std::vector<std::string> copies_;  // reused from record to record
  std::size_t copyCount_ = 0;
  CsvFault fault_;
  bool failed_ = false;
};

}  // namespace rxsplit
