/*
 * Plays terminal output into a grid of styled cells, so that tests can ask what a user would see.
 * `feed` cuts the bytes into escape sequences, control characters and UTF-8 characters and passes
 * them on to `controlSequence`, `lineFeed` and `print`, which share the cursor, the current style
 * and the flag for a wrap still to come. The wrap flags of the rows lie in vectors parallel to the
 * grid and the scrollback, so a row and its flag have to be added and removed together.
 * `joinLines` and `rewrapLines` read those flags to put wrapped rows back together as lines. Input
 * that is not interpreted is recorded as text, which lets a test insist that there was none.
 */
#include "screen.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "text/utf8.h"

namespace rxsplit::e2e {
namespace {

constexpr char kEsc = '\x1b';

std::string trimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Splits at semicolons. An empty or unreadable piece stays 0, so "1;;31" gives 1, 0, 31 and an
// empty string gives a single 0. The result thus has at least one element, and `controlSequence`
// reads `n[0]` without a check.
std::vector<int> numbers(std::string_view params) {
  std::vector<int> result;
  std::size_t start = 0;
  while (true) {
    std::size_t end = params.find(';', start);
    std::string_view piece =
        params.substr(start, end == std::string_view::npos ? end : end - start);
    int value = 0;
    std::from_chars(piece.data(), piece.data() + piece.size(), value);
    result.push_back(value);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return result;
}

struct Range {
  char32_t first;
  char32_t last;
};

// The common East Asian wide and fullwidth blocks and the combining marks;
// enough for the texts the tests draw, and kept apart from the program's own
// table so that the model does not share its mistakes.
constexpr Range kWide[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
};
constexpr Range kZeroWidth[] = {{0x0300, 0x036F}, {0x200B, 0x200F}, {0xFE00, 0xFE0F}};

bool within(const auto& ranges, char32_t codePoint) {
  for (const Range& range : ranges) {
    if (codePoint >= range.first && codePoint <= range.last) return true;
  }
  return false;
}

/// The columns a terminal gives the UTF-8 character `character`.
int columnsOf(std::string_view character) {
  char32_t codePoint = 0;
  // A character that does not decode still has to take up space, so it counts as one column.
  if (rxsplit::decodeUtf8(character, 0, &codePoint) == 0) return 1;
  if (within(kZeroWidth, codePoint)) return 0;
  if (within(kWide, codePoint)) return 2;
  return 1;
}

// Fills a last column that a wide character skipped. Its left neighbour is not `wide`, which is
// how `rewrapLines` tells it from the right half of a wide character.
const Cell kMarginPadding{"", Style{}, false, true};

/// The text that `cells` show: a blank cell as a space, padding as nothing.
std::string textOf(const std::vector<Cell>& cells) {
  std::string text;
  for (const Cell& cell : cells) {
    if (!cell.padding) text += cell.text.empty() ? " " : cell.text;
  }
  return text;
}

// A printed space is not blank, since its text is " ". `rewrapLines` therefore keeps trailing
// spaces that were written and drops cells that were not.
bool isBlank(const Cell& cell) { return cell.text.empty() && !cell.wide && cell.style == Style{}; }

}  // namespace

Screen::Screen(int rows, int cols)
    : rows_(rows), cols_(cols), grid_(rows, std::vector<Cell>(cols)), wrapped_(rows, false) {}

void Screen::feed(std::string_view bytes) {
  // Bytes left over from the last call come first. Each `break` below leaves `pos` at the start of
  // an unfinished sequence or character, so the erase at the end keeps it whole: "ESC[3" waits
  // here until "1m" arrives.
  pending_.append(bytes);
  std::size_t pos = 0;
  while (pos < pending_.size()) {
    std::string_view rest = std::string_view(pending_).substr(pos);
    unsigned char c = rest[0];
    if (c == kEsc) {
      if (rest.size() < 2) break;
      if (rest[1] == '[') {
        std::size_t i = 2;
        while (i < rest.size() && rest[i] >= 0x20 && rest[i] <= 0x3f) ++i;
        // Parameter bytes run from 0x20 to 0x3f and the next byte is the final one. Without it the
        // command is not known yet.
        if (i == rest.size()) break;
        controlSequence(rest.substr(2, i - 2), rest[i]);
        pos += i + 1;
      } else if (rest[1] == ']') {
        // Operating system command: ends at BEL or ESC backslash.
        std::size_t bel = rest.find('\a');
        std::size_t st = rest.find("\x1b\\");
        // `npos` is the largest value of its type, so the minimum picks whichever terminator comes
        // first and is `npos` only if neither is there. The added 1 or 2 takes in the terminator
        // itself.
        std::size_t end = std::min(bel == std::string_view::npos ? bel : bel + 1,
                                   st == std::string_view::npos ? st : st + 2);
        if (end == std::string_view::npos) break;
        unknown_.push_back(escaped(rest.substr(0, end)));
        pos += end;
      } else {
        unknown_.push_back(escaped(rest.substr(0, 2)));
        pos += 2;
      }
    } else if (c < 0x20 || c == 0x7f) {
      switch (c) {
        case '\r':
          col_ = 0;
          wrapPending_ = false;
          break;
        case '\n':
          lineFeed();
          break;
        case '\b':
          if (col_ > 0) --col_;
          wrapPending_ = false;
          break;
        case '\t':
          // Tab stops lie 8 columns apart: column 3 goes to 8, and 8 goes to 16. A tab stops at
          // the last column and does not wrap.
          col_ = std::min(cols_ - 1, (col_ / 8 + 1) * 8);
          break;
        case '\a':
          break;
        default:
          unknown_.push_back(escaped(rest.substr(0, 1)));
      }
      ++pos;
    } else {
      std::size_t length = rxsplit::utf8Length(c);
      // A length of 0 means the byte cannot start a character. It is drawn as U+FFFD and reading
      // goes on with the next byte.
      if (length == 0) {
        print("\xEF\xBF\xBD");
        ++pos;
        continue;
      }
      if (rest.size() < length) break;
      bool valid = true;
      for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) valid = false;
      }
      // Just the first byte is given up, so what follows it is read afresh: 0xE2 followed by "AB"
      // shows the replacement character, then A and B.
      if (!valid) {
        print("\xEF\xBF\xBD");
        ++pos;
        continue;
      }
      print(std::string(rest.substr(0, length)));
      pos += length;
    }
  }
  pending_.erase(0, pos);
}

void Screen::print(std::string character) {
  // On a screen one column wide even a wide character gets one cell, as its second half would lie
  // outside the row.
  const int width = std::min(columnsOf(character), cols_);
  if (width == 0) {
    attachToPrevious(character);
    return;
  }
  if (wrapPending_) {
    // The flag has to be set before `lineFeed`: on the last row that call moves the top row and
    // its flag into the scrollback, after which `row_` names a new row. With 5 columns, "abcde"
    // leaves the cursor at column 4, and "f" then marks the row and lands at column 0 of the next.
    wrapped_[row_] = true;
    col_ = 0;
    wrapPending_ = false;
    lineFeed();
  }
  if (col_ + width > cols_) {
    // A wide character that does not fit in the last column leaves it blank
    // and starts the next row.
    freeCell(row_, col_);
    grid_[row_][col_] = kMarginPadding;
    wrapped_[row_] = true;
    col_ = 0;
    lineFeed();
  }
  // Done for both cells of a wide character before either is written, so that no half of an older
  // one stays behind.
  for (int col = col_; col < col_ + width; ++col) freeCell(row_, col);
  grid_[row_][col_] = Cell{std::move(character), style_, width == 2, false};
  // The right half takes the same style, so `styledRow` does not break a run in the middle of a
  // character.
  if (width == 2) grid_[row_][col_ + 1] = Cell{"", style_, false, true};
  if (col_ + width == cols_) {
    // The cursor stays on the last column until another character comes, which is why a full row
    // followed by CR LF leaves no empty row.
    col_ = cols_ - 1;
    wrapPending_ = true;
  } else {
    col_ += width;
  }
}

void Screen::attachToPrevious(const std::string& mark) {
  // With a wrap pending, the last character ends under the cursor, otherwise one column before it.
  // From the right half of a wide character the search steps left to the cell with the text. At
  // column 0 there is nothing to attach to and the mark is dropped.
  int col = wrapPending_ ? col_ : col_ - 1;
  if (col >= 0 && grid_[row_][col].padding && col > 0 && grid_[row_][col - 1].wide) --col;
  if (col >= 0 && !grid_[row_][col].padding) grid_[row_][col].text += mark;
}

// The cell is about to be overwritten: a wide character it is half of loses the other half.
void Screen::freeCell(int row, int col) {
  // Blanks the other half alone; the caller writes this cell. When x overwrites the left half of a
  // wide character at column 0, column 1 becomes a blank.
  Cell& cell = grid_[row][col];
  if (cell.wide && col + 1 < cols_) grid_[row][col + 1] = Cell{};
  if (cell.padding && col > 0 && grid_[row][col - 1].wide) grid_[row][col - 1] = Cell{};
}

void Screen::resize(int rows, int cols, Rewrap rewrap) {
  if (rewrap == Rewrap::kLines) {
    rewrapLines(rows, cols);
  } else {
    cutRows(rows, cols);
  }
  // The new size is stored last because both helpers above still compare with, or loop over, the
  // old one.
  rows_ = rows;
  cols_ = cols;
  col_ = std::min(col_, cols_ - 1);
  wrapPending_ = false;
}

void Screen::cutRows(int rows, int cols) {
  for (Row& row : grid_) {
    // A wide character whose right half would be cut off becomes a blank, since half of it cannot
    // be shown.
    if (cols < cols_ && row[cols - 1].wide) row[cols - 1] = Cell{};
    row.resize(cols);
  }
  // A shorter window gives up rows at the top while the cursor would fall off it.
  while (static_cast<int>(grid_.size()) > rows && row_ >= rows) {
    scrollback_.push_back(grid_.front());
    scrollbackWrapped_.push_back(wrapped_.front());
    grid_.erase(grid_.begin());
    wrapped_.erase(wrapped_.begin());
    --row_;
  }
  // Rows still in excess here lie below the cursor and are dropped, not kept as history. Going
  // from 4 rows to 2 with the cursor on row 3 scrolls two rows off and puts it on row 1; with the
  // cursor on row 0 the bottom two vanish.
  grid_.resize(rows, Row(cols));
  wrapped_.resize(rows, false);
}

void Screen::rewrapLines(int rows, int cols) {
  // The lines, history first, each as its cells without the blank margins
  // that wide characters left, and the cursor as a line and a cell in it.
  std::vector<Row> lines;
  std::size_t cursorLine = 0;
  std::size_t cursorCell = 0;
  Row current;
  auto take = [&](const Row& row, bool wraps, bool holdsCursor) {
    // Taken from the row itself because `cutRows` leaves history rows at the width they had.
    int end = static_cast<int>(row.size());
    // A row that ends its line loses its unwritten tail, but not the right half of a wide
    // character. A row that wraps is kept in full, as its blanks lie inside the line.
    if (!wraps) {
      while (end > 0 && (isBlank(row[end - 1]) || row[end - 1].padding) &&
             !(end > 1 && row[end - 2].wide)) {
        --end;
      }
    }
    for (int col = 0; col < end; ++col) {
      if (holdsCursor && col == col_) {
        cursorLine = lines.size();
        cursorCell = current.size();
      }
      const bool margin = row[col].padding && !(col > 0 && row[col - 1].wide);
      if (!margin) current.push_back(row[col]);
    }
    // The cursor may stand beyond the text. With "ab" and the cursor at column 7, `end` is 2 and
    // `cursorCell` becomes 2 + 5 = 7, which the layout below turns back into a distance from the
    // end.
    if (holdsCursor && col_ >= end) {
      cursorLine = lines.size();
      cursorCell = current.size() + static_cast<std::size_t>(col_ - end);
    }
    if (!wraps) {
      lines.push_back(std::move(current));
      current.clear();
    }
  };
  for (std::size_t i = 0; i < scrollback_.size(); ++i) {
    take(scrollback_[i], scrollbackWrapped_[i], false);
  }
  for (int r = 0; r < rows_; ++r) take(grid_[r], wrapped_[r] && r + 1 < rows_, r == row_);
  if (!current.empty()) lines.push_back(std::move(current));

  // Laid out again at the new width, the way `print` lays characters out.
  std::vector<Row> laid;
  std::vector<bool> laidWrapped;
  int cursorRow = 0;
  int cursorCol = 0;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    Row row(cols);
    int col = 0;
    for (std::size_t i = 0; i < lines[l].size(); ++i) {
      const Cell& cell = lines[l][i];
      if (cell.padding) {  // comes with its wide character
        // A cursor on the right half moves on to the next character, or past the end of the line,
        // where the check after the loop picks it up.
        if (l == cursorLine && i == cursorCell) ++cursorCell;
        continue;
      }
      const int width = cell.wide && cols > 1 ? 2 : 1;
      if (col + width > cols) {
        if (col < cols) row[col] = kMarginPadding;
        laid.push_back(std::move(row));
        laidWrapped.push_back(true);
        row.assign(cols, Cell{});
        col = 0;
      }
      // Checked after the wrap above, so that the cursor follows its character onto the new row.
      if (l == cursorLine && i == cursorCell) {
        cursorRow = static_cast<int>(laid.size());
        cursorCol = col;
      }
      row[col] = cell;
      if (width == 2) row[col + 1] = Cell{"", cell.style, false, true};
      col += width;
    }
    if (l == cursorLine && cursorCell >= lines[l].size()) {
      cursorRow = static_cast<int>(laid.size());
      cursorCol = std::min(cols - 1, col + static_cast<int>(cursorCell - lines[l].size()));
    }
    laid.push_back(std::move(row));
    laidWrapped.push_back(false);
  }

  // The screen shows the last rows; what is above them is history.
  while (static_cast<int>(laid.size()) < rows) {
    laid.emplace_back(cols);
    laidWrapped.push_back(false);
  }
  // Fifteen letters on 4 rows of 10 columns, cut to 4 columns, take 4 rows, and the two empty rows
  // below stay lines of their own. Of these 6 rows 2 become history, and a cursor on laid row 3
  // ends on screen row 1.
  const std::size_t history = laid.size() - static_cast<std::size_t>(rows);
  scrollback_.assign(laid.begin(), laid.begin() + static_cast<std::ptrdiff_t>(history));
  scrollbackWrapped_.assign(laidWrapped.begin(),
                            laidWrapped.begin() + static_cast<std::ptrdiff_t>(history));
  grid_.assign(laid.begin() + static_cast<std::ptrdiff_t>(history), laid.end());
  wrapped_.assign(laidWrapped.begin() + static_cast<std::ptrdiff_t>(history), laidWrapped.end());
  row_ = cursorRow - static_cast<int>(history);
  col_ = cursorCol;
  // A cursor whose row went into the history is put in the top left corner.
  if (row_ < 0) row_ = col_ = 0;
}

// The column is kept, so a bare LF moves straight down. On the last row the contents move up
// instead, and `row_` stays the same.
void Screen::lineFeed() {
  wrapPending_ = false;
  if (row_ < rows_ - 1) {
    ++row_;
    return;
  }
  scrollback_.push_back(grid_[0]);
  scrollbackWrapped_.push_back(wrapped_[0]);
  grid_.erase(grid_.begin());
  grid_.emplace_back(cols_);
  wrapped_.erase(wrapped_.begin());
  wrapped_.push_back(false);
}

void Screen::eraseCells(int row, int from, int to) {
  // The range excludes `to`. Only its two ends can cut through a wide character, so only they need
  // `freeCell`.
  if (from < to) {
    freeCell(row, from);
    freeCell(row, to - 1);
  }
  for (int col = from; col < to; ++col) grid_[row][col] = Cell{};
  if (to == cols_) wrapped_[row] = false;
  // A row erased whole no longer continues the row above it.
  if (from == 0 && to == cols_ && row > 0) wrapped_[row - 1] = false;
}

void Screen::controlSequence(std::string_view params, char final) {
  if (params == "?25" && (final == 'l' || final == 'h')) {
    cursorVisible_ = final == 'h';
    return;
  }
  // A first byte outside the digits, colon and semicolon, such as "?", marks a private or
  // otherwise unknown form, which must not run as the plain command.
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) {
    unknown_.push_back("ESC[" + std::string(params) + final);
    return;
  }
  std::vector<int> n = numbers(params);
  // For movement a missing or zero count means 1. Erasing reads `n[0]` itself, because there 0 is
  // a mode of its own.
  int count = std::max(1, n[0]);
  switch (final) {
    case 'A':
      row_ = std::max(0, row_ - count);
      break;
    case 'B':
      row_ = std::min(rows_ - 1, row_ + count);
      break;
    case 'C':
      col_ = std::min(cols_ - 1, col_ + count);
      break;
    case 'D':
      col_ = std::max(0, col_ - count);
      break;
    case 'G':
      col_ = std::min(cols_ - 1, count - 1);
      break;
    case 'H':
      row_ = std::min(rows_ - 1, count - 1);
      // Positions count from 1 in the sequence and from 0 here: ESC[2;3H goes to row 1, column 2,
      // and a bare ESC[H to the top left.
      col_ = std::min(cols_ - 1, std::max(1, n.size() > 1 ? n[1] : 1) - 1);
      break;
    case 'K':
      if (n[0] == 0)
        eraseCells(row_, col_, cols_);
      else if (n[0] == 1)
        eraseCells(row_, 0, col_ + 1);
      else if (n[0] == 2)
        eraseCells(row_, 0, cols_);
      else
        unknown_.push_back("ESC[" + std::string(params) + final);
      break;
    case 'J':
      if (n[0] == 0) {
        eraseCells(row_, col_, cols_);
        for (int r = row_ + 1; r < rows_; ++r) eraseCells(r, 0, cols_);
      } else if (n[0] == 2) {
        for (int r = 0; r < rows_; ++r) eraseCells(r, 0, cols_);
      } else {
        unknown_.push_back("ESC[" + std::string(params) + final);
      }
      break;
    case 'm':
      selectGraphicRendition(params);
      return;  // SGR does not move the cursor
    default:
      unknown_.push_back("ESC[" + std::string(params) + final);
      return;
  }
  // A cursor command cancels the pending wrap: after "abcde" on 5 columns, ESC[C and "f" overwrite
  // the e. The SGR case returns earlier, so a change of style between two letters does not lose
  // the wrap.
  wrapPending_ = false;
}

void Screen::selectGraphicRendition(std::string_view params) {
  // Codes apply from left to right, so "1;0" ends plain. An empty list reads as 0 and resets the
  // style.
  for (int n : numbers(params)) {
    if (n == 0)
      style_ = Style{};
    else if (n == 1)
      style_.bold = true;
    else if (n == 2)
      style_.faint = true;
    else if (n == 4)
      style_.underline = true;
    else if (n == 22)
      style_.bold = style_.faint = false;
    else if (n == 24)
      style_.underline = false;
    else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97))
      style_.color = n;
    else if (n == 39)
      style_.color = 0;
    else
      unknown_.push_back("SGR " + std::to_string(n));
  }
}

std::string Screen::row(int row) const { return trimRight(textOf(grid_[row])); }

std::string Screen::styledRow(int row) const {
  int end = cols_;
  // Trailing blanks with a style, such as an underlined space, are kept, since they can be seen.
  while (end > 0 && grid_[row][end - 1].style == Style{} &&
         (grid_[row][end - 1].text.empty() || grid_[row][end - 1].text == " ")) {
    --end;
  }
  std::string out;
  int col = 0;
  while (col < end) {
    Style style = grid_[row][col].style;
    std::string text;
    for (; col < end && grid_[row][col].style == style; ++col) {
      const Cell& cell = grid_[row][col];
      if (!cell.padding) text += cell.text.empty() ? " " : cell.text;
    }
    if (style == Style{})
      out += text;
    else
      out += "{" + describe(style) + ":" + text + "}";
  }
  return out;
}
std::vector<std::string> Screen::rowTexts() const {
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(rows_));
  for (int r = 0; r < rows_; ++r) texts.push_back(row(r));
  return texts;
}

std::vector<std::string> Screen::scrollback() const {
  std::vector<std::string> texts;
  texts.reserve(scrollback_.size());
  for (const Row& row : scrollback_) texts.push_back(trimRight(textOf(row)));
  return texts;
}

std::vector<std::string> Screen::lines() const { return joinLines(true); }

std::vector<std::string> Screen::screenLines() const { return joinLines(false); }

std::vector<std::string> Screen::joinLines(bool withScrollback) const {
  std::vector<std::string> result;
  std::string current;
  // Trimming waits until the line is complete, because spaces at the end of a wrapped row belong
  // to the middle of the line.
  auto add = [&](const std::string& text, bool wraps) {
    current += text;
    if (wraps) return;
    current = trimRight(std::move(current));
    if (!current.empty()) result.push_back(current);
    current.clear();
  };
  if (withScrollback) {
    for (std::size_t i = 0; i < scrollback_.size(); ++i) {
      add(textOf(scrollback_[i]), scrollbackWrapped_[i]);
    }
  }
  // The last row has no row below to continue on, so it ends its line whatever its flag says.
  for (int r = 0; r < rows_; ++r) add(textOf(grid_[r]), wrapped_[r] && r + 1 < rows_);
  return result;
}

std::string Screen::dump() const {
  std::string out = "screen " + std::to_string(rows_) + "x" + std::to_string(cols_) +
                    ", cursor at row " + std::to_string(row_) + " column " + std::to_string(col_) +
                    (cursorVisible_ ? " (shown)" : " (hidden)") + "\n";
  for (const std::string& text : scrollback()) out += "  scrolled |" + escaped(text) + "\n";
  for (int r = 0; r < rows_; ++r) {
    char label[16];
    // A plus sign after the number marks a row that continues on the next.
    std::snprintf(label, sizeof label, "%8d%c", r, wrapped_[r] ? '+' : ' ');
    out += label;
    out += "|" + escaped(row(r)) + "\n";
  }
  for (const std::string& seq : unknown_) out += "  unknown sequence " + seq + "\n";
  return out;
}

std::string describe(const Style& style) {
  std::string out;
  auto add = [&out](const char* word) {
    if (!out.empty()) out += ' ';
    out += word;
  };
  // The order of the words is fixed, so expected strings must say "bold blue", not "blue bold".
  // Colours without a name here appear by number, such as "color 33".
  if (style.bold) add("bold");
  if (style.faint) add("faint");
  if (style.underline) add("underline");
  if (style.color == 31)
    add("red");
  else if (style.color == 32)
    add("green");
  else if (style.color == 34)
    add("blue");
  else if (style.color != 0)
    add(("color " + std::to_string(style.color)).c_str());
  if (out.empty()) out = "plain";
  return out;
}

std::string escaped(std::string_view bytes) {
  std::string out;
  // Read as unsigned, so bytes from 0x80 up are not taken for control bytes and UTF-8 text stays
  // readable.
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "ESC";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace rxsplit::e2e
