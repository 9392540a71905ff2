#include "csv/csvreader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "csv/findanyof.h"

namespace rxsplit {

namespace {

constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

}  // namespace

CsvReader::CsvReader(std::string fileName, ByteSource* source, std::size_t blockSize)
    : fileName_(std::move(fileName)), source_(source), block_(std::max<std::size_t>(blockSize, 1)) {}

Error CsvReader::fill(bool* atEnd) {
  std::size_t got = 0;
  Error err = source_->read(block_.data(), block_.size(), &got);
  pos_ = 0;
  len_ = got;
  *atEnd = !err && got == 0;
  return err;
}

inline void CsvReader::beginCell() {
  if (cellCount_ == record_.size()) [[unlikely]] record_.resize(cellCount_ + 1);
  cell_ = &record_[cellCount_++];
  *cell_ = Cell{};
}

inline void CsvReader::appendRun(std::size_t at, std::size_t size) {
  if (cell_->copy == Cell::kView) [[likely]] {
    if (cell_->size == 0) cell_->begin = at;
    if (cell_->begin + cell_->size == at) [[likely]] {
      cell_->size += size;
      return;
    }
  }
  appendRunToCopy(at, size);
}

void CsvReader::appendRunToCopy(std::size_t at, std::size_t size) {
  copyOf(*cell_).append(block_.data() + at, size);
}

Error CsvReader::next(std::vector<std::string_view>* cells, bool* gotRecord) {
  *gotRecord = false;
  if (error_) return error_;
  cells_ = cells;
  for (;;) {
    Step result = Step::Continue;
    if (pos_ == len_ && !inputEnded_) {
      copyRecordOutOfBlock();
      carryLineOver();
      Error err = fill(&inputEnded_);
      if (err) {
        error_ = std::move(err);
        return error_;
      }
      continue;
    }
    if (pos_ == len_) {
      // End of the input: a partial byte-order mark is cell text after all.
      if (!bomDone_) {
        bomDone_ = true;
        for (std::size_t i = 0; i < bomMatched_; ++i) {
          step(static_cast<char>(kByteOrderMark[i]), kNotInBlock);
        }
      }
      result = finish();
      if (result == Step::Continue) {
        cells->clear();
        return {};
      }
    } else if (!bomDone_) {
      const std::size_t at = pos_++;
      char c = block_[at];
      if (static_cast<unsigned char>(c) == kByteOrderMark[bomMatched_]) {
        bomDone_ = ++bomMatched_ == sizeof kByteOrderMark;
        // The skipped mark takes no column.
        if (bomDone_) {
          lineStart_ = pos_;
          columnsBefore_ = 0;
          highBefore_ = false;
        }
        continue;
      }
      bomDone_ = true;
      for (std::size_t i = 0; i < bomMatched_; ++i) {
        step(static_cast<char>(kByteOrderMark[i]), kNotInBlock);
      }
      result = step(c, at);
    } else {
      result = takeRuns();
      if (result == Step::Continue && pos_ < len_) {
        const std::size_t at = pos_++;
        result = step(block_[at], at);
      }
    }
    if (result == Step::RecordDone) {
      *gotRecord = true;
      return {};
    }
    if (result == Step::Failed) return error_;
  }
}

namespace {

/// The characters of data[from, to) (a UTF-8 continuation byte after a high
/// byte is part of the character before it); `*afterHigh` tells whether the
/// byte before `from` was a high byte, and is left telling it of the last.
std::int64_t countCharacters(const char* data, std::size_t from, std::size_t to, bool* afterHigh) {
  std::int64_t count = 0;
  bool high = *afterHigh;
  for (std::size_t i = from; i < to; ++i) {
    auto u = static_cast<unsigned char>(data[i]);
    if (!((u & 0xC0) == 0x80 && high)) ++count;
    high = u >= 0x80;
  }
  *afterHigh = high;
  return count;
}

}  // namespace

std::int64_t CsvReader::columnOf(std::size_t at) const {
  bool high = highBefore_;
  return columnsBefore_ + countCharacters(block_.data(), lineStart_, at, &high) + 1;
}

std::int64_t CsvReader::quoteColumn() const {
  return quoteAt_ == kNotInBlock ? quoteColumn_ : columnOf(quoteAt_);
}

// The byte at `at` is a line feed: the next line begins after it. A quote
// still open on the line ending here has its column taken now.
void CsvReader::startLine(std::size_t at) {
  if (quoteAt_ != kNotInBlock && (state_ == State::Quoted || state_ == State::QuotedCR)) {
    quoteColumn_ = columnOf(quoteAt_);
    quoteAt_ = kNotInBlock;
  }
  ++line_;
  lineStart_ = at + 1;
  columnsBefore_ = 0;
  highBefore_ = false;
}

// The block is about to be refilled: the positions an error may still need
// become columns, and the line's bytes in the block become a count.
void CsvReader::carryLineOver() {
  const bool inQuotedCell =
      state_ == State::Quoted || state_ == State::QuotedCR || state_ == State::QuoteInQuoted;
  if (quoteAt_ != kNotInBlock && inQuotedCell) {
    quoteColumn_ = columnOf(quoteAt_);
  }
  quoteAt_ = kNotInBlock;
  if (crAt_ != kNotInBlock && state_ == State::AfterQuoteCR) crColumn_ = columnOf(crAt_);
  crAt_ = kNotInBlock;
  columnsBefore_ += countCharacters(block_.data(), lineStart_, len_, &highBefore_);
  lineStart_ = 0;
}

// The common bytes, taken here in loops many bytes at a time: plain cell
// text, the comma after a cell, the quotes around a quoted cell, line feeds
// in quoted cells and the line feed that ends a record. Every other byte (a
// CR, a doubled quote, an error, an empty line) is left for step().
CsvReader::Step CsvReader::takeRuns() {
  const char* bytes = block_.data();
  for (;;) {
    switch (state_) {
      case State::RecordStart:
        if (pos_ == len_ || bytes[pos_] == '\n' || bytes[pos_] == '\r') return Step::Continue;
        beginRecord(line_);
        state_ = State::FieldStart;
        continue;

      case State::FieldStart:
        if (pos_ == len_) return Step::Continue;
        switch (bytes[pos_]) {
          case '\n':
          case '\r':
            return Step::Continue;
          case '"':
            beginCell();
            quoteLine_ = line_;
            quoteAt_ = pos_++;
            state_ = State::Quoted;
            continue;
          case ',':
            beginCell();
            ++pos_;
            continue;
          default:
            beginCell();
            state_ = State::Unquoted;
            continue;
        }

      case State::Unquoted: {
        const std::size_t end = findAnyOf<',', '"', '\n', '\r'>(bytes, pos_, len_);
        if (end != pos_) appendRun(pos_, end - pos_);
        pos_ = end;
        if (end == len_) return Step::Continue;
        if (bytes[end] == ',') {
          ++pos_;
          state_ = State::FieldStart;
          continue;
        }
        if (bytes[end] == '\n') {
          startLine(pos_++);
          return endRecord();
        }
        return Step::Continue;
      }

      case State::Quoted: {
        std::size_t end = findAnyOf<'"', '\n', '\r'>(bytes, pos_, len_);
        if (end != len_ && bytes[end] == '\n') {
          startLine(end);
          ++end;
        }
        if (end != pos_) appendRun(pos_, end - pos_);
        pos_ = end;
        if (end == len_) return Step::Continue;
        if (bytes[end] == '"') {
          ++pos_;
          state_ = State::QuoteInQuoted;
        } else if (bytes[end] == '\r') {
          return Step::Continue;
        }
        continue;
      }

      case State::QuoteInQuoted:
        if (pos_ == len_) return Step::Continue;
        if (bytes[pos_] == ',') {
          ++pos_;
          state_ = State::FieldStart;
          continue;
        }
        if (bytes[pos_] == '\n') {
          startLine(pos_++);
          return endRecord();
        }
        return Step::Continue;

      default:
        return Step::Continue;
    }
  }
}

void CsvReader::beginRecord(std::int64_t line) {
  recordLine_ = line;
  cellCount_ = 0;
  copyCount_ = 0;
}

std::string& CsvReader::copyOf(Cell& cell) {
  if (cell.copy == Cell::kView) {
    if (copyCount_ == copies_.size()) copies_.emplace_back();
    cell.copy = copyCount_++;
    copies_[cell.copy].assign(block_.data() + cell.begin, cell.size);
  }
  return copies_[cell.copy];
}

// A byte goes on the view while it is the next byte of the block after it;
// any other byte (a quote after its double, the LF of a CRLF, a byte given
// back) turns the cell into a copy.
void CsvReader::append(char c, std::size_t at) {
  if (cell_->copy == Cell::kView && at != kNotInBlock) {
    if (cell_->size == 0) cell_->begin = at;
    if (cell_->begin + cell_->size == at) {
      ++cell_->size;
      return;
    }
  }
  copyOf(*cell_).push_back(c);
}

// The block is about to be refilled: the cells of a record still open would
// lose their bytes.
void CsvReader::copyRecordOutOfBlock() {
  if (state_ == State::RecordStart || state_ == State::RecordStartCR) return;
  for (std::size_t i = 0; i < cellCount_; ++i) copyOf(record_[i]);
}

CsvReader::Step CsvReader::endRecord() {
  state_ = State::RecordStart;
  cells_->resize(cellCount_);
  for (std::size_t i = 0; i < cellCount_; ++i) {
    const Cell& cell = record_[i];
    (*cells_)[i] = cell.copy == Cell::kView ? std::string_view(block_.data() + cell.begin, cell.size)
                                            : std::string_view(copies_[cell.copy]);
  }
  if (expectedCells_ == 0) {
    expectedCells_ = cellCount_;
  } else if (cellCount_ != expectedCells_) {
    std::string what = "record has " + std::to_string(cellCount_) +
                       (cellCount_ == 1 ? " cell" : " cells") + ", expected " +
                       std::to_string(expectedCells_);
    error_ = Error::failure(fileName_ + ": line " + std::to_string(recordLine_) + ": " + what);
    return Step::Failed;
  }
  return Step::RecordDone;
}

CsvReader::Step CsvReader::fail(std::int64_t line, std::int64_t column,
                                        std::string_view what) {
  std::string message = fileName_;
  message.append(": line ").append(std::to_string(line));
  message.append(", column ").append(std::to_string(column)).append(": ").append(what);
  error_ = Error::failure(std::move(message));
  return Step::Failed;
}

CsvReader::Step CsvReader::step(char c, std::size_t at) {
  // The CR that a state held back stands just before this byte, if this
  // byte is in the block and not its first.
  const std::size_t before = at == kNotInBlock || at == 0 ? kNotInBlock : at - 1;
  byteLine_ = line_;
  if (c == '\n') startLine(at);

  for (;;) {
    switch (state_) {
      case State::RecordStart:
        switch (c) {
          case '\n':
            return Step::Continue;  // an empty line is no record
          case '\r':
            state_ = State::RecordStartCR;
            return Step::Continue;
          default:
            beginRecord(byteLine_);
            state_ = State::FieldStart;
            continue;
        }

      case State::RecordStartCR:
        if (c == '\n') {
          state_ = State::RecordStart;
          return Step::Continue;
        }
        beginRecord(byteLine_);
        beginCell();
        append('\r', before);
        state_ = State::Unquoted;
        continue;

      case State::FieldStart:
        beginCell();
        if (c == '"') {
          quoteLine_ = byteLine_;
          quoteAt_ = at;
          state_ = State::Quoted;
          return Step::Continue;
        }
        state_ = State::Unquoted;
        continue;

      case State::Unquoted:
        switch (c) {
          case ',':
            state_ = State::FieldStart;
            return Step::Continue;
          case '\n':
            return endRecord();
          case '\r':
            state_ = State::UnquotedCR;
            return Step::Continue;
          case '"':
            return fail(byteLine_, columnOf(at), "bare \" in unquoted field");
          default:
            append(c, at);
            return Step::Continue;
        }

      case State::UnquotedCR:
        if (c == '\n') return endRecord();
        append('\r', before);
        state_ = State::Unquoted;
        continue;

      case State::Quoted:
        switch (c) {
          case '"':
            state_ = State::QuoteInQuoted;
            return Step::Continue;
          case '\r':
            state_ = State::QuotedCR;
            return Step::Continue;
          default:
            append(c, at);
            return Step::Continue;
        }

      case State::QuotedCR:
        if (c == '\n') {
          append('\n', at);
          state_ = State::Quoted;
          return Step::Continue;
        }
        append('\r', before);
        state_ = State::Quoted;
        continue;

      case State::QuoteInQuoted:
        switch (c) {
          case '"':
            append('"', at);
            state_ = State::Quoted;
            return Step::Continue;
          case ',':
            state_ = State::FieldStart;
            return Step::Continue;
          case '\n':
            return endRecord();
          case '\r':
            state_ = State::AfterQuoteCR;
            crLine_ = byteLine_;
            crAt_ = at;
            return Step::Continue;
          default:
            return fail(byteLine_, columnOf(at), "text after closing \" in quoted field");
        }

      case State::AfterQuoteCR:
        if (c == '\n') return endRecord();
        return fail(crLine_, crAt_ == kNotInBlock ? crColumn_ : columnOf(crAt_), "text after closing \" in quoted field");
    }
  }
}

CsvReader::Step CsvReader::finish() {
  switch (state_) {
    case State::RecordStart:
    case State::RecordStartCR:  // a CR last in the input is dropped
      state_ = State::RecordStart;
      return Step::Continue;
    case State::FieldStart:
      beginCell();
      return endRecord();
    case State::Unquoted:
    case State::UnquotedCR:
    case State::QuoteInQuoted:
    case State::AfterQuoteCR:
      return endRecord();
    case State::Quoted:
    case State::QuotedCR:
      return fail(quoteLine_, quoteColumn(), "quoted field not closed at end of file");
  }
  return Step::Continue;
}

}  // namespace rxsplit
