#include "csv/csvreader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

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

Error CsvReader::next(std::vector<std::string_view>* cells, bool* gotRecord) {
  *gotRecord = false;
  if (error_) return error_;
  cells_ = cells;
  for (;;) {
    Step result = Step::Continue;
    if (pos_ == len_ && !inputEnded_) {
      copyRecordOutOfBlock();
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
    } else {
      const std::size_t at = pos_++;
      char c = block_[at];
      if (!bomDone_) {
        if (static_cast<unsigned char>(c) == kByteOrderMark[bomMatched_]) {
          bomDone_ = ++bomMatched_ == sizeof kByteOrderMark;
          continue;
        }
        bomDone_ = true;
        for (std::size_t i = 0; i < bomMatched_; ++i) {
          step(static_cast<char>(kByteOrderMark[i]), kNotInBlock);
        }
      }
      result = step(c, at);
      if (result == Step::Continue) takeRuns();
    }
    if (result == Step::RecordDone) {
      *gotRecord = true;
      return {};
    }
    if (result == Step::Failed) return error_;
  }
}

// Cell text runs to the next byte that step() must see, and most of the
// commas that end a cell are followed by plain text: both are taken here in
// a loop, so step() sees only quotes, line ends and empty cells. A comma is
// taken only where step() would take it alone (after an unquoted cell or a
// closing quote), and the cell after it only when it begins with a byte
// that step() would append.
void CsvReader::takeRuns() {
  for (;;) {
    if (state_ == State::Unquoted || state_ == State::Quoted) takePlainRun();
    if (pos_ == len_ || block_[pos_] != ',') return;
    if (state_ != State::Unquoted && state_ != State::QuoteInQuoted) return;
    ++pos_;
    ++column_;
    afterHighByte_ = false;
    state_ = State::FieldStart;
    if (pos_ == len_) return;
    char first = block_[pos_];
    if (first == '"' || first == ',' || first == '\n' || first == '\r') return;
    beginCell();
    state_ = State::Unquoted;
  }
}

void CsvReader::takePlainRun() {
  // Bytes that end a run: bit 0 in a quoted cell, bit 1 in an unquoted one.
  static constexpr auto kStops = [] {
    std::array<unsigned char, 256> stops{};
    stops['"'] = stops['\n'] = stops['\r'] = 3;
    stops[','] = 2;
    return stops;
  }();
  const unsigned char stopMask = state_ == State::Quoted ? 1 : 2;
  const auto* bytes = reinterpret_cast<const unsigned char*>(block_.data());
  std::size_t end = pos_;
  unsigned char seen = 0;  // all the bytes taken, or-ed: below 0x80 if all ASCII
  while (end < len_ && (kStops[bytes[end]] & stopMask) == 0) seen |= bytes[end++];
  if (end == pos_) return;
  if (seen < 0x80) {
    column_ += static_cast<std::int64_t>(end - pos_);
    afterHighByte_ = false;
  } else {
    for (std::size_t i = pos_; i < end; ++i) {
      unsigned char u = bytes[i];
      if (!((u & 0xC0) == 0x80 && afterHighByte_)) ++column_;
      afterHighByte_ = u >= 0x80;
    }
  }
  appendRun(pos_, end - pos_);
  pos_ = end;
}

void CsvReader::beginRecord() {
  recordLine_ = byteLine_;
  cellCount_ = 0;
  copyCount_ = 0;
}

void CsvReader::beginCell() {
  if (cellCount_ == record_.size()) record_.emplace_back();
  cell_ = &record_[cellCount_++];
  *cell_ = Cell{};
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

void CsvReader::appendRun(std::size_t at, std::size_t size) {
  if (cell_->copy == Cell::kView) {
    if (cell_->size == 0) cell_->begin = at;
    if (cell_->begin + cell_->size == at) {
      cell_->size += size;
      return;
    }
  }
  copyOf(*cell_).append(block_.data() + at, size);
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
  // Columns count characters: a UTF-8 continuation byte stays in the column
  // of the byte before it.
  unsigned char u = static_cast<unsigned char>(c);
  if (!((u & 0xC0) == 0x80 && afterHighByte_)) byteColumn_ = column_++;
  afterHighByte_ = u >= 0x80;
  byteLine_ = line_;
  if (c == '\n') {
    ++line_;
    column_ = 1;
    afterHighByte_ = false;
  }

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
            beginRecord();
            state_ = State::FieldStart;
            continue;
        }

      case State::RecordStartCR:
        if (c == '\n') {
          state_ = State::RecordStart;
          return Step::Continue;
        }
        beginRecord();
        beginCell();
        append('\r', before);
        state_ = State::Unquoted;
        continue;

      case State::FieldStart:
        beginCell();
        if (c == '"') {
          quoteLine_ = byteLine_;
          quoteColumn_ = byteColumn_;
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
            return fail(byteLine_, byteColumn_, "bare \" in unquoted field");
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
            crColumn_ = byteColumn_;
            return Step::Continue;
          default:
            return fail(byteLine_, byteColumn_, "text after closing \" in quoted field");
        }

      case State::AfterQuoteCR:
        if (c == '\n') return endRecord();
        return fail(crLine_, crColumn_, "text after closing \" in quoted field");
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
      return fail(quoteLine_, quoteColumn_, "quoted field not closed at end of file");
  }
  return Step::Continue;
}

}  // namespace rxsplit
