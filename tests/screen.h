#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rxsplit::e2e {

/// The text attributes that Select Graphic Rendition sets on a cell.
struct Style {
  bool bold = false;
  bool faint = false;
  bool underline = false;
  int color = 0;  ///< SGR foreground parameter (31 red, 32 green, 34 blue), 0 for the default

  bool operator==(const Style&) const = default;
};

/// One character cell: a whole UTF-8 character (empty when blank) and its style.
/// A wide character takes two cells: its own, marked `wide`, and a padding
/// cell to its right. A last column left blank because a wide character did
/// not fit there is padding too. Padding holds no text of its own.
struct Cell {
  std::string text;
  Style style;
  bool wide = false;
  bool padding = false;
};

/// What a terminal does with the lines on its screen when its width changes.
enum class Rewrap {
  kNone,   ///< xterm: rows keep their cells, cut at the new width; the cursor keeps its row
  kLines,  ///< tmux: lines are joined and wrapped again at the new width, history included;
           ///< the cursor stays on its character and the screen shows the last rows
};

/// A model of the terminal screen, enough of a VT100/ECMA-48 terminal to show
/// what the operator sees: printable UTF-8 text (East Asian wide characters
/// take two columns, combining marks none), CR, LF, BS, TAB, cursor up/down/forward/back
/// (ESC[nA/B/C/D), erase in line (ESC[K, ESC[1K, ESC[2K), cursor visibility (ESC[?25l/h) and SGR
/// styles per cell. Output that runs past the last column wraps onto the next row the way xterm
/// does (the wrap happens when the next character comes, and a wide character that does not fit in
/// the last column leaves it blank and starts the next row); LF on the last row scrolls, and rows
/// scrolled off the top are kept in the scrollback. A resize follows one of the two ways of
/// `Rewrap`. Sequences the model does not know are recorded, not executed.
class Screen {
 public:
  Screen(int rows, int cols);

  /// Interprets `bytes`; a sequence or character cut between two calls is completed by the next.
  void feed(std::string_view bytes);
  /// The window becomes `rows` by `cols`; what happens to the lines on it is `rewrap`.
  void resize(int rows, int cols, Rewrap rewrap);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int cursorRow() const { return row_; }
  int cursorCol() const { return col_; }
  bool cursorVisible() const { return cursorVisible_; }

  /// The text of screen row `row`, trailing blanks removed.
  std::string row(int row) const;
  /// Every screen row, trailing blanks removed.
  std::vector<std::string> rowTexts() const;
  /// Row `row` with its styles: each run of styled cells as {STYLES:text}, for
  /// example "{bold blue:?} {bold:Question}", plain text as it is; trailing
  /// plain blanks removed.
  std::string styledRow(int row) const;
  /// The rows scrolled off the top, oldest first, trailing blanks removed.
  std::vector<std::string> scrollback() const;
  /// Scrollback and screen as logical lines: rows that wrapped into the next
  /// are joined, trailing blanks removed, blank lines dropped.
  std::vector<std::string> lines() const;
  /// The screen alone as logical lines, as `lines` makes them.
  std::vector<std::string> screenLines() const;

  const Cell& cell(int row, int col) const { return grid_[row][col]; }
  /// Control sequences (and other escapes) that the model did not interpret.
  const std::vector<std::string>& unknownSequences() const { return unknown_; }
  /// A dump of the screen for failure messages.
  std::string dump() const;

 private:
  using Row = std::vector<Cell>;

  void print(std::string character);
  void attachToPrevious(const std::string& mark);
  void freeCell(int row, int col);
  void lineFeed();
  void cutRows(int rows, int cols);
  void rewrapLines(int rows, int cols);
  std::vector<std::string> joinLines(bool withScrollback) const;
  void controlSequence(std::string_view params, char final);
  void selectGraphicRendition(std::string_view params);
  void eraseCells(int row, int from, int to);

  int rows_;
  int cols_;
  std::vector<Row> grid_;
  std::vector<bool> wrapped_;  // row continues on the next row
  std::vector<Row> scrollback_;
  std::vector<bool> scrollbackWrapped_;
  int row_ = 0;
  int col_ = 0;
  bool wrapPending_ = false;
  bool cursorVisible_ = true;
  Style style_;
  std::string pending_;  // an unfinished escape sequence or UTF-8 character
  std::vector<std::string> unknown_;
};

/// The styles as names ("bold blue"), for readable failure messages.
std::string describe(const Style& style);

/// Shows control bytes as \xNN (ESC as "ESC", CR and LF as \r and \n), for failure messages.
std::string escaped(std::string_view bytes);

}  // namespace rxsplit::e2e
