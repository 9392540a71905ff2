#include "csv/csvcore.h"

#include <algorithm>
#include <array>
#include <optional>

#include "csv/findanyof.h"

namespace rxsplit {

enum class CsvState : std::uint8_t {
  FileStart,      // nothing read yet: a byte-order mark may come
  Mark1,          // a record whose cell holds EF, the mark's first byte
  Mark2,          // ... EF BB
  RecordStart,    // at the start of a line, no record begun
  LineCR,         // a record whose cell holds a CR only: an empty line if LF follows
  FieldStart,     // at the start of a cell
  Unquoted,       // in an unquoted cell
  UnquotedCR,     // an unquoted cell ending in a CR: a line end if LF follows
  Quoted,         // in a quoted cell
  QuotedCR,       // a quoted cell ending in a CR: CRLF becomes LF
  QuoteInQuoted,  // a quote in a quoted cell: the closing one, or the first of ""
  AfterQuoteCR,   // a CR after a closing quote: must be a CRLF
};

enum class CsvAction : std::uint8_t {
  Again,            // the next state takes the same byte
  Skip,             // the byte is dropped
  Append,           // the byte goes on the cell (with the plain bytes after it)
  OpenQuote,        // the cell is quoted
  EndCell,          // the next cell begins (with its plain bytes)
  MarkSkipped,      // the record of a byte-order mark is dropped; the line starts after it
  NewLine,          // a line feed that ends no record
  NewLineInQuotes,  // a line feed in a quoted cell goes on it
  CRLFInQuotes,     // the CR that ends the cell becomes this LF
  EndRecord,        // the record is complete (at a line feed, or at the end)
  EndRecordDropCR,  // ... without the CR that ends its last cell
  NoRecord,         // the end, with no record left
  BareQuote,        // errors; TextAfterQuoteCR names the CR before the byte
  TextAfterQuote,
  TextAfterQuoteCR,
  NotClosed,
};

namespace {

using State = CsvState;
using Action = CsvAction;
constexpr int kStates = static_cast<int>(State::AfterQuoteCR) + 1;
constexpr int kEnd = 256;  // the end of the input, after every byte

struct Transition {
  State next;
  Action action;
  bool begins = false;  // a record begins before the action (at its first byte)
};

/// The grammar: the next state and the action for the byte `c` (or kEnd)
/// in `state`.
constexpr Transition transition(State state, int c) {
  using S = State;
  using A = Action;
  using T = Transition;
  const bool lf = c == '\n', end = c == kEnd;
  switch (state) {
    case S::FileStart:
      return c == 0xEF ? T{S::Mark1, A::Append, true} : T{S::RecordStart, A::Again};
    case S::Mark1:
      return c == 0xBB ? T{S::Mark2, A::Append} : T{S::Unquoted, A::Again};
    case S::Mark2:
      return c == 0xBF ? T{S::RecordStart, A::MarkSkipped} : T{S::Unquoted, A::Again};
    case S::RecordStart:
      if (end || lf) return {S::RecordStart, end ? A::NoRecord : A::NewLine};
      if (c == '\r') return {S::LineCR, A::Append, true};
      if (c == '"') return {S::Quoted, A::OpenQuote, true};
      return c == ',' ? T{S::FieldStart, A::EndCell, true} : T{S::Unquoted, A::Append, true};
    case S::LineCR:  // a CR last in the input is dropped
      if (end || lf) return {S::RecordStart, end ? A::NoRecord : A::NewLine};
      return {S::Unquoted, A::Again};
    case S::FieldStart:
      return c == '"' ? T{S::Quoted, A::OpenQuote} : T{S::Unquoted, A::Again};
    case S::Unquoted:
      if (end || lf) return {S::RecordStart, A::EndRecord};
      if (c == ',') return {S::FieldStart, A::EndCell};
      if (c == '\r') return {S::UnquotedCR, A::Append};
      return {S::Unquoted, c == '"' ? A::BareQuote : A::Append};
    case S::UnquotedCR:
      return end || lf ? T{S::RecordStart, A::EndRecordDropCR} : T{S::Unquoted, A::Again};
    case S::Quoted:
      if (end) return {S::Quoted, A::NotClosed};
      if (c == '"') return {S::QuoteInQuoted, A::Skip};
      if (c == '\r') return {S::QuotedCR, A::Append};
      return {S::Quoted, lf ? A::NewLineInQuotes : A::Append};
    case S::QuotedCR:
      return {S::Quoted, lf ? A::CRLFInQuotes : A::Again};
    case S::QuoteInQuoted:
      if (end || lf) return {S::RecordStart, A::EndRecord};
      if (c == '"') return {S::Quoted, A::Append};
      if (c == ',') return {S::FieldStart, A::EndCell};
      if (c == '\r') return {S::AfterQuoteCR, A::Skip};
      return {S::QuoteInQuoted, A::TextAfterQuote};
    case S::AfterQuoteCR:
      return end || lf ? T{S::RecordStart, A::EndRecord} : T{S::AfterQuoteCR, A::TextAfterQuoteCR};
  }
  return {state, A::Again};
}

/// The transition that acts, after every Again.
constexpr Transition resolve(State state, int c) {
  Transition t = transition(state, c);
  while (t.action == Action::Again) t = transition(t.next, c);
  return t;
}

constexpr auto kTable = [] {
  std::array<std::array<Transition, 256>, kStates> table{};
  for (int s = 0; s < kStates; ++s) {
    for (int c = 0; c < 256; ++c) table[s][c] = resolve(static_cast<State>(s), c);
  }
  return table;
}();

/// The plain bytes of `state`: all but Stops, each appended with no change
/// of state. The core takes them as a run, many at a time.
template <State state, char... Stops>
struct Run {
  static std::size_t end(const char* data, std::size_t from, std::size_t to) {
    return findAnyOf<Stops...>(data, from, to);
  }
  // Whether every plain byte takes `from` into `state` and is appended, and
  // (when `from` is `state`) no stop is plain.
  static constexpr bool takenFrom(State from) {
    for (int c = 0; c < 256; ++c) {
      const Transition t = resolve(from, c);
      const bool plain = t.next == state && t.action == Action::Append && !t.begins;
      if (((c == static_cast<unsigned char>(Stops)) || ...) ? plain && from == state : !plain) {
        return false;
      }
    }
    return true;
  }
};
using UnquotedRun = Run<State::Unquoted, ',', '"', '\n', '\r'>;
using QuotedRun = Run<State::Quoted, '"', '\n', '\r'>;
static_assert(UnquotedRun::takenFrom(State::Unquoted) && QuotedRun::takenFrom(State::Quoted));
static_assert(UnquotedRun::takenFrom(State::FieldStart));  // the cell after a comma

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

CsvCore::CsvCore(CsvScanWidth scan) : state_(State::FileStart), scan_(scan) {}

void CsvCore::feed(std::span<const char> bytes) {
  bytes_ = bytes.data();
  pos_ = 0;
  len_ = bytes.size();
  scanned_ = false;
}

void CsvCore::endInput() { inputEnded_ = true; }

// A record cut with as many cells as records have needs no more of
// endRecord, which fixes the count or fails.
inline CsvFound CsvCore::cutFound() {
  return cellCount_ == expectedCells_ ? CsvFound::Record : endRecord();
}

CsvFound CsvCore::next() {
  if (failed_) return CsvFound::Fault;
  if (state_ == State::RecordStart) {
    views_.clear();
    if (cutScannedRecord(&views_)) return cutFound();
  }
  return walkTable();
}

CsvFound CsvCore::next(std::vector<std::string_view>* cells) {
  if (failed_) return CsvFound::Fault;
  if (state_ == State::RecordStart && cutScannedRecord(cells)) return cutFound();
  const CsvFound found = walkTable();
  if (found == CsvFound::Record) appendCells(cells);
  return found;
}

// A record that starts at pos_ and ends with a line feed in the piece, and
// covers no trouble of the scan but doubled quotes, has the cells between
// the ends the scan found, less their quotes and the CR of a CRLF, each
// doubled quote read as one: the table would give exactly those. Any other
// record is left to the table. A cell that starts with a quote ends with
// one (the end after it is outside quotes), before the CR of a CRLF if the
// record ends there; an empty cell's first byte is its end.
bool CsvCore::cutScannedRecord(std::vector<std::string_view>* cells) {
  if (pos_ >= len_ || bytes_[pos_] == '\n' || !scanPiece()) return false;
  const char* const bytes = bytes_;
  const std::uint32_t* const ends = index_.ends().data();
  const auto start = static_cast<std::uint32_t>(pos_);
  std::size_t i = endAt_;
  while (ends[i] < start) ++i;
  const std::size_t first = cells->size();
  std::size_t begin = start;
  std::uint32_t end = ends[i];
  for (;; end = ends[++i]) {
    if (end == CsvScanIndex::kNone) {  // the record runs past the piece
      cells->resize(first);
      return false;
    }
    if (bytes[end] == '\n') break;
    const std::size_t quoted = bytes[begin] == '"';
    cells->emplace_back(bytes + begin + quoted, end - begin - 2 * quoted);
    begin = end + std::size_t{1};
  }
  // The record's first byte is no line feed, so the byte before an empty
  // last cell is a comma.
  const std::size_t quoted = bytes[begin] == '"';
  const std::size_t cr = bytes[end - 1] == '\r';
  cells->emplace_back(bytes + begin + quoted, end - begin - cr - 2 * quoted);
  const std::size_t after = end + std::size_t{1};
  const std::uint32_t* const troubles = index_.troubles().data();
  const std::uint32_t* const doubled = index_.doubled().data();
  while (troubles[troubleAt_] < start) ++troubleAt_;
  while (doubled[doubledAt_] < start) ++doubledAt_;
  const std::size_t firstDoubled = doubledAt_;
  for (; troubles[troubleAt_] < after; ++troubleAt_, ++doubledAt_) {
    if (troubles[troubleAt_] != doubled[doubledAt_]) {
      cells->resize(first);
      return false;
    }
  }
  cellCount_ = cells->size() - first;
  copyCount_ = 0;
  if (doubledAt_ != firstDoubled) {
    cutCopyCells_.clear();
    std::string_view* const cut = cells->data() + first;
    undouble(cut, 0, firstDoubled, doubledAt_);
    for (std::size_t c = 0; c < copyCount_; ++c) cut[cutCopyCells_[c]] = copies_[c];
  }
  endAt_ = i + 1;
  cut_ = true;
  recordLine_ = line_;
  startLine(end);
  pos_ = after;
  return true;
}

// The cells of a cut record that hold the doubled quotes doubled()[from,
// to) become copies, each doubled quote one; each copied cell's index,
// firstIndex counting as the record's first, goes into cutCopyCells_. The
// caller points the cells at the copies once all are made, as copies_ may
// move its strings as it grows.
void CsvCore::undouble(std::string_view* cells, std::size_t firstIndex, std::size_t from,
                       std::size_t to) {
  const std::uint32_t* const doubled = index_.doubled().data();
  std::size_t k = 0;
  for (std::size_t d = from; d < to; ++k) {
    const char* const second = bytes_ + doubled[d];
    while (cells[k].data() + cells[k].size() <= second) ++k;
    if (copyCount_ == copies_.size()) copies_.emplace_back();
    std::string& copy = copies_[copyCount_++];
    cutCopyCells_.push_back(firstIndex + k);
    const char* run = cells[k].data();
    const char* const cellEnd = run + cells[k].size();
    copy.clear();
    for (; d < to && bytes_ + doubled[d] < cellEnd; ++d) {
      const char* const quote = bytes_ + doubled[d];
      copy.append(run, quote);
      run = quote + 1;
    }
    copy.append(run, cellEnd);
  }
}

// cutScannedRecord for every record it would take from here on that has
// the cells the first record fixed, in one loop: the cells and records are
// written into room made once for as many as the index has ends left, and
// the line and the places in the index are kept in locals. A record's last
// end must be a line feed and the ones before it not, so it has exactly
// that many cells; any other record ends the loop.
std::size_t CsvCore::cutRecords(std::vector<std::string_view>* cells, std::size_t* cellsUsed,
                                std::vector<CsvRecordEnd>* records) {
  cutCopyCount_ = 0;
  const std::size_t expected = expectedCells_;
  if (failed_ || state_ != State::RecordStart || expected == 0 || pos_ >= len_ || !scanPiece()) {
    return 0;
  }
  const char* const bytes = bytes_;
  const std::uint32_t* const ends = index_.ends().data();
  const std::size_t endCount = index_.ends().size() - 1;
  const std::uint32_t* const troubles = index_.troubles().data();
  const std::uint32_t* const doubled = index_.doubled().data();
  auto begin = static_cast<std::uint32_t>(pos_);
  std::size_t i = endAt_;
  while (ends[i] < begin) ++i;
  const std::size_t room = (endCount - i) / expected;
  if (room == 0) return 0;
  while (troubles[troubleAt_] < begin) ++troubleAt_;
  while (doubled[doubledAt_] < begin) ++doubledAt_;
  copyCount_ = 0;
  cutCopyCells_.clear();
  const std::size_t firstCell = *cellsUsed;
  const std::size_t firstRecord = records->size();
  if (cells->size() < firstCell + room * expected) {
    cells->resize(std::max(2 * cells->size(), firstCell + room * expected));
  }
  records->resize(firstRecord + room);
  std::string_view* const cellOut = cells->data() + firstCell;
  CsvRecordEnd* const recordOut = records->data() + firstRecord;
  std::size_t cellCount = 0;
  std::size_t recordCount = 0;
  std::int64_t line = line_;
  std::uint32_t trouble = troubles[troubleAt_];
  for (; recordCount < room; ++recordCount) {
    if (bytes[begin] == '\n') break;
    const std::uint32_t* const end = ends + i;
    const std::uint32_t last = end[expected - 1];
    if (bytes[last] != '\n') break;
    std::string_view* const out = cellOut + cellCount;
    std::string_view* cell = out;
    const char* from = bytes + begin;
    const std::uint32_t* at = end;
    for (const std::uint32_t* const lastAt = end + expected - 1; at != lastAt; ++at, ++cell) {
      const char* const stop = bytes + *at;
      if (*stop == '\n') break;
      const std::size_t quoted = *from == '"';
      *cell = std::string_view(from + quoted, static_cast<std::size_t>(stop - from) - 2 * quoted);
      from = stop + 1;
    }
    if (at != end + expected - 1) break;
    const std::size_t quoted = *from == '"';
    const std::size_t cr = bytes[last - 1] == '\r';
    *cell = std::string_view(from + quoted,
                             static_cast<std::size_t>(bytes + last - from) - cr - 2 * quoted);
    const std::uint32_t after = last + 1;
    if (trouble < after) [[unlikely]] {
      std::size_t t = troubleAt_;
      std::size_t d = doubledAt_;
      while (troubles[t] < after && troubles[t] == doubled[d]) ++t, ++d;
      if (troubles[t] < after) break;
      undouble(out, firstCell + cellCount, doubledAt_, d);
      troubleAt_ = t;
      doubledAt_ = d;
      trouble = troubles[t];
    }
    cellCount += expected;
    recordOut[recordCount] = {firstCell + cellCount, line++};
    i += expected;
    begin = after;
  }
  *cellsUsed = firstCell + cellCount;
  records->resize(firstRecord + recordCount);
  cutCopyCount_ = copyCount_;
  if (recordCount != 0) {
    endAt_ = i;
    cut_ = true;
    cellCount_ = expected;
    recordLine_ = line - 1;
    line_ = line - 1;
    startLine(begin - 1);
    pos_ = begin;
  }
  return recordCount;
}

// The index is made once a piece, at the first record start in it; every
// later record start in the piece is inside no quotes as well.
bool CsvCore::scanPiece() {
  if (scanned_) return true;
  if (scan_ == CsvScanWidth::Off || len_ > CsvScanIndex::kMaxBytes) return false;
  index_.scan(scan_, bytes_, pos_, len_);
  scanned_ = true;
  endAt_ = 0;
  troubleAt_ = 0;
  doubledAt_ = 0;
  return true;
}

// The grammar's table, a byte at a time, with the plain bytes of a cell
// taken as a run.
CsvFound CsvCore::walkTable() {
  for (;;) {
    int c = kEnd;
    Transition t;
    if (pos_ < len_) [[likely]] {
      c = static_cast<unsigned char>(bytes_[pos_]);
      t = kTable[static_cast<int>(state_)][c];
    } else if (!inputEnded_) {
      leavePiece();
      return CsvFound::NeedInput;
    } else {
      t = resolve(state_, kEnd);
    }
    const std::size_t at = pos_++;
    state_ = t.next;
    if (t.begins) beginRecord();
    if (const std::optional<CsvFound> found = act(t.action, c, at)) return *found;
  }
}

// Does what `action` says with the byte `c` (or kEnd) at `at`; gives next()'s
// answer when the action ends the walk.
std::optional<CsvFound> CsvCore::act(Action action, int c, std::size_t at) {
  switch (action) {
    case Action::Again:  // resolved in the table
    case Action::Skip:
      return std::nullopt;
    case Action::Append:
      takeRun(at);
      return std::nullopt;
    case Action::OpenQuote:
      quoteLine_ = line_;
      quoteAt_ = at;
      return std::nullopt;
    case Action::EndCell:
      endCell(at);
      return std::nullopt;
    case Action::MarkSkipped:  // the mark takes no column
      lineStart_ = pos_;
      columnsBefore_ = 0;
      highBefore_ = false;
      return std::nullopt;
    case Action::NewLine:
      startLine(at);
      return std::nullopt;
    case Action::NewLineInQuotes:
      keepQuoteColumn();
      startLine(at);
      append(at, 1);
      return std::nullopt;
    case Action::CRLFInQuotes:
      keepQuoteColumn();
      startLine(at);
      copyOf(*cell_).back() = '\n';
      return std::nullopt;
    case Action::EndRecordDropCR:
    case Action::EndRecord:
      return finishRecord(c, at, action == Action::EndRecordDropCR);
    case Action::NoRecord:
      pos_ = at;
      return CsvFound::End;
    case Action::BareQuote:
    case Action::TextAfterQuote:
    case Action::TextAfterQuoteCR:
    case Action::NotClosed:
      return faultAt(action, at);
  }
  return std::nullopt;
}

// The byte at `at` and the plain bytes after it go on the cell.
void CsvCore::takeRun(std::size_t at) {
  if (state_ == State::Unquoted) pos_ = UnquotedRun::end(bytes_, pos_, len_);
  if (state_ == State::Quoted) pos_ = QuotedRun::end(bytes_, pos_, len_);
  append(at, pos_ - at);
}

// The comma at `at` ends a cell; the next takes its plain bytes.
void CsvCore::endCell(std::size_t at) {
  beginCell();
  pos_ = UnquotedRun::end(bytes_, pos_, len_);
  if (pos_ != at + 1) {
    state_ = State::Unquoted;
    append(at + 1, pos_ - at - 1);
  }
}

CsvFound CsvCore::finishRecord(int c, std::size_t at, bool dropCR) {
  if (dropCR) {
    if (cell_->copy == Cell::kView)
      --cell_->size;
    else
      copies_[cell_->copy].pop_back();
  }
  if (c == kEnd) {
    pos_ = at;  // the end is no byte: the next call meets it again
  } else {
    startLine(at);
  }
  return endRecord();
}

CsvFound CsvCore::faultAt(Action action, std::size_t at) {
  switch (action) {
    case Action::BareQuote:
      return fail(line_, columnOf(at), "bare \" in unquoted field");
    case Action::TextAfterQuote:
    case Action::TextAfterQuoteCR:
      return fail(line_, columnOf(at) - (action == Action::TextAfterQuoteCR),
                  "text after closing \" in quoted field");
    default:  // NotClosed
      keepQuoteColumn();
      return fail(quoteLine_, quoteColumn_, "quoted field not closed at end of file");
  }
}

void CsvCore::restartAtRecord(std::size_t expectedCells) {
  bytes_ = nullptr;
  pos_ = 0;
  len_ = 0;
  inputEnded_ = false;
  state_ = State::RecordStart;
  scanned_ = false;
  line_ = 1;
  recordLine_ = 0;
  lineStart_ = 0;
  columnsBefore_ = 0;
  highBefore_ = false;
  quoteLine_ = 0;
  quoteAt_ = SIZE_MAX;
  quoteColumn_ = 0;
  expectedCells_ = expectedCells;
  cellCount_ = 0;
  cut_ = false;
  cell_ = nullptr;
  copyCount_ = 0;
  fault_ = CsvFault();
  failed_ = false;
}

bool CsvCore::atRecordStart() const {
  return !failed_ && state_ == State::RecordStart && pos_ == len_;
}

void CsvCore::followOn(const CsvCore& before) {
  const std::int64_t lines = before.lineFeeds();
  line_ += lines;
  recordLine_ += lines;
  quoteLine_ += lines;
  if (failed_) fault_.line += lines;
  if (expectedCells_ == 0) expectedCells_ = before.expectedCells_;
}

void CsvCore::cells(std::vector<std::string_view>* cells) const {
  cells->clear();
  appendCells(cells);
}

void CsvCore::appendCells(std::vector<std::string_view>* cells) const {
  if (cut_) {
    cells->insert(cells->end(), views_.begin(), views_.begin() + cellCount_);
    return;
  }
  const std::size_t first = cells->size();
  cells->resize(first + cellCount_);
  std::string_view* out = cells->data() + first;
  for (std::size_t i = 0; i < cellCount_; ++i) {
    const Cell& cell = record_[i];
    out[i] = cell.copy == Cell::kView ? std::string_view(bytes_ + cell.begin, cell.size)
                                      : std::string_view(copies_[cell.copy]);
  }
}

// Before the piece is given up, what is still needed of it is taken out:
// the cells of a record still open, the column of an open quote, the
// characters of the line so far.
void CsvCore::leavePiece() {
  if (state_ != State::FileStart && state_ != State::RecordStart) {
    for (std::size_t i = 0; i < cellCount_; ++i) copyOf(record_[i]);
  }
  if (state_ == State::Quoted || state_ == State::QuotedCR || state_ == State::QuoteInQuoted) {
    keepQuoteColumn();
  }
  columnsBefore_ += countCharacters(bytes_, lineStart_, len_, &highBefore_);
  lineStart_ = 0;
  bytes_ = nullptr;
  pos_ = 0;
  len_ = 0;
}

void CsvCore::beginRecord() {
  cut_ = false;
  recordLine_ = line_;
  cellCount_ = 0;
  copyCount_ = 0;
  beginCell();
}

inline void CsvCore::beginCell() {
  if (cellCount_ == record_.size()) [[unlikely]]
    record_.resize(cellCount_ + 1);
  cell_ = &record_[cellCount_++];
  *cell_ = Cell{};
}

// Bytes go on the view while they follow it in the piece; any others (after
// a doubled quote, or once the cell is copied) go on a copy.
inline void CsvCore::append(std::size_t at, std::size_t size) {
  if (cell_->copy == Cell::kView) [[likely]] {
    if (cell_->size == 0) cell_->begin = at;
    if (cell_->begin + cell_->size == at) [[likely]] {
      cell_->size += size;
      return;
    }
  }
  copyOf(*cell_).append(bytes_ + at, size);
}

std::string& CsvCore::copyOf(Cell& cell) {
  if (cell.copy == Cell::kView) {
    if (copyCount_ == copies_.size()) copies_.emplace_back();
    cell.copy = copyCount_++;
    copies_[cell.copy].assign(bytes_ + cell.begin, cell.size);
  }
  return copies_[cell.copy];
}

CsvFound CsvCore::endRecord() {
  if (expectedCells_ == 0) expectedCells_ = cellCount_;
  if (cellCount_ != expectedCells_) {
    return fail(recordLine_, 0,
                "record has " + std::to_string(cellCount_) +
                    (cellCount_ == 1 ? " cell" : " cells") + ", expected " +
                    std::to_string(expectedCells_));
  }
  return CsvFound::Record;
}

CsvFound CsvCore::fail(std::int64_t line, std::int64_t column, std::string_view what) {
  fault_ = CsvFault{line, column, std::string(what)};
  failed_ = true;
  return CsvFound::Fault;
}

// The byte at `at` ends a line: the next begins after it.
void CsvCore::startLine(std::size_t at) {
  ++line_;
  lineStart_ = at + 1;
  columnsBefore_ = 0;
  highBefore_ = false;
}

std::int64_t CsvCore::columnOf(std::size_t at) const {
  bool high = highBefore_;
  return columnsBefore_ + countCharacters(bytes_, lineStart_, at, &high) + 1;
}

// The open quote's line or piece is about to be left.
void CsvCore::keepQuoteColumn() {
  if (quoteAt_ == SIZE_MAX) return;
  quoteColumn_ = columnOf(quoteAt_);
  quoteAt_ = SIZE_MAX;
}

}  // namespace rxsplit
