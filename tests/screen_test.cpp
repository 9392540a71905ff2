#include "screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rxsplit::e2e {
namespace {

struct Case {
  const char* input;
  std::vector<std::string> rows;  // the screen's rows, 3 rows of 5 columns
  int cursorRow;
  int cursorCol;
};

TEST(ScreenTest, DrawsTextAndMovesTheCursor) {
  const Case cases[] = {
      {"ab", {"ab", "", ""}, 0, 2},
      {"ab\r\ncd", {"ab", "cd", ""}, 1, 2},
      {"ab\ncd", {"ab", "  cd", ""}, 1, 4},  // a bare line feed keeps the column
      {"abcdefg", {"abcde", "fg", ""}, 1, 2},
      {"abcde", {"abcde", "", ""}, 0, 4},  // the wrap waits for the next character
      {"abcde\r\n", {"abcde", "", ""}, 1, 0},
      {"abc\x1b[1A\x1b[1Bx", {"abc", "   x", ""}, 1, 4},
      {"one\r\ntwo\x1b[1A\x1b[2K\rsix", {"six", "two", ""}, 0, 3},
      {"abcd\x1b[2D\x1b[K", {"ab", "", ""}, 0, 2},
      {"abcd\b\bX", {"abXd", "", ""}, 0, 3},
      {"\u2191 \u2588\u2193", {"\u2191 \u2588\u2193", "", ""}, 0, 4},
      {"a\r\nb\r\nc\r\nd", {"b", "c", "d"}, 2, 1},
      {"\x1b[5Ax\x1b[9By", {"x", "", " y"}, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Screen screen(3, 5);
    screen.feed(c.input);
    EXPECT_EQ(c.rows, screen.rowTexts());
    EXPECT_EQ(c.cursorRow, screen.cursorRow());
    EXPECT_EQ(c.cursorCol, screen.cursorCol());
    EXPECT_TRUE(screen.unknownSequences().empty());
  }
}

// As xterm and tmux lay them out: a wide character takes two cells, and one
// that does not fit in the last column leaves it blank and starts the next row.
TEST(ScreenTest, LaysOutWideCharactersAsTerminalsDo) {
  struct WideCase {
    const char* input;
    std::vector<std::string> rows;  // 3 rows of 5 columns
    std::vector<std::string> lines;
    int cursorRow;
    int cursorCol;
  };
  const WideCase cases[] = {
      {"a\u4e2db", {"a\u4e2db", "", ""}, {"a\u4e2db"}, 0, 4},
      {"abc\u4e2d", {"abc\u4e2d", "", ""}, {"abc\u4e2d"}, 0, 4},  // fills the row exactly
      {"abc\u4e2dx", {"abc\u4e2d", "x", ""}, {"abc\u4e2dx"}, 1, 1},
      {"abcd\u4e2d", {"abcd", "\u4e2d", ""}, {"abcd\u4e2d"}, 1, 2},  // the margin stays blank
      {"abcd\u4e2d\u4e2d\u4e2d",
       {"abcd", "\u4e2d\u4e2d", "\u4e2d"},
       {"abcd\u4e2d\u4e2d\u4e2d"},
       2,
       2},
      {"\u4e2d\u4e2d\rx",
       {"x \u4e2d", "", ""},
       {"x \u4e2d"},
       0,
       1},  // half a wide character is gone
      {"\u4e2d\u4e2d\x1b[1Dx", {"\u4e2d x", "", ""}, {"\u4e2d x"}, 0, 4},
      {"e\u0301\u4e2d\u0301z", {"e\u0301\u4e2d\u0301z", "", ""}, {"e\u0301\u4e2d\u0301z"}, 0, 4},
  };
  for (const WideCase& c : cases) {
    SCOPED_TRACE(c.input);
    Screen screen(3, 5);
    screen.feed(c.input);
    EXPECT_EQ(c.rows, screen.rowTexts()) << screen.dump();
    EXPECT_EQ(c.lines, screen.lines());
    EXPECT_EQ(c.cursorRow, screen.cursorRow());
    EXPECT_EQ(c.cursorCol, screen.cursorCol());
  }
}

TEST(ScreenTest, JoinsWrappedRowsIntoLines) {
  Screen screen(3, 5);
  screen.feed("abcdefgh\r\nxy\r\n123456");
  EXPECT_EQ((std::vector<std::string>{"abcdefgh", "xy", "123456"}), screen.lines());
  EXPECT_EQ((std::vector<std::string>{"abcde", "fgh"}), screen.scrollback());

  // Erasing a wrapped row ends the joint.
  Screen erased(3, 5);
  erased.feed("abcdefgh\x1b[1A\x1b[2K\r");
  EXPECT_EQ((std::vector<std::string>{"fgh"}), erased.lines());
}

TEST(ScreenTest, KeepsStylesPerCell) {
  Screen screen(2, 40);
  screen.feed(
      "\x1b[34m\x1b[1m?\x1b[0m \x1b[1mAsk\x1b[0m \x1b[2m[y/N]\x1b[0m \x1b[4mu\x1b[0m\x1b[31;1mx");
  EXPECT_EQ("{bold blue:?} {bold:Ask} {faint:[y/N]} {underline:u}{bold red:x}",
            screen.styledRow(0));
  EXPECT_EQ((Style{true, false, false, 34}), screen.cell(0, 0).style);
  EXPECT_EQ(Style{}, screen.cell(0, 1).style);
}

TEST(ScreenTest, CompletesSequencesCutBetweenReads) {
  Screen screen(2, 10);
  for (const char* piece : {"\x1b", "[", "3", "1m", "A\xe2\x96", "\x88", "\x1b[?2", "5l"}) {
    screen.feed(piece);
  }
  EXPECT_EQ("{red:A\u2588}", screen.styledRow(0));
  EXPECT_FALSE(screen.cursorVisible());
  screen.feed("\x1b[?25h");
  EXPECT_TRUE(screen.cursorVisible());
}

TEST(ScreenTest, RecordsWhatItDoesNotInterpret) {
  Screen screen(2, 20);
  screen.feed(
      "a\x1b]0;title\x07"
      "b\x1b[5n\x01"
      "c");
  EXPECT_EQ("abc", screen.row(0));
  EXPECT_EQ((std::vector<std::string>{"ESC]0;title\\x07", "ESC[5n", "\\x01"}),
            screen.unknownSequences());
}

// The model must expose the fault the end-to-end tests look for: a redraw
// that climbs one row per line written leaves the upper rows of a wrapped
// line behind.
TEST(ScreenTest, ShowsTheStaleRowsOfANaiveRedraw) {
  Screen screen(6, 10);
  screen.feed("\x1b[2K\rquestion one?\r\n");
  screen.feed("\x1b[1A\x1b[2K\rquestion two?\r\n");
  EXPECT_EQ((std::vector<std::string>{"question o", "question two?"}), screen.lines());

  Screen fixed(6, 10);
  fixed.feed("\x1b[2K\rquestion one?\r\n");
  fixed.feed("\x1b[1A\x1b[2K\x1b[1A\x1b[2K\rquestion two?\r\n");
  EXPECT_EQ((std::vector<std::string>{"question two?"}), fixed.lines());
}

TEST(ScreenTest, ResizesWithOrWithoutRewrappingLines) {
  struct ResizeCase {
    const char* name;
    const char* input;  // on 4 rows of 10 columns
    int cols;           // the new width
    Rewrap rewrap;
    std::vector<std::string> scrollback;
    std::vector<std::string> rows;
    int cursorRow;
    int cursorCol;
  };
  const ResizeCase cases[] = {
      {"xterm, wider",
       "abcdefghijklmno\r\n",
       20,
       Rewrap::kNone,
       {},
       {"abcdefghij", "klmno", "", ""},
       2,
       0},
      {"xterm, narrower",
       "abcdefghijklmno\r\nxy",
       4,
       Rewrap::kNone,
       {},
       {"abcd", "klmn", "xy", ""},
       2,
       2},
      {"xterm, a wide character cut in half",
       "abcd\u4e2d\r\n",
       5,
       Rewrap::kNone,
       {},
       {"abcd", "", "", ""},
       1,
       0},
      {"tmux, wider",
       "abcdefghijklmno\r\n",
       20,
       Rewrap::kLines,
       {},
       {"abcdefghijklmno", "", "", ""},
       1,
       0},
      // Longer lines push the rows above into the history, the cursor keeps its row.
      {"tmux, narrower",
       "abcdefghijklmno\r\n",
       4,
       Rewrap::kLines,
       {"abcd", "efgh"},
       {"ijkl", "mno", "", ""},
       2,
       0},
      {"tmux, the cursor within a line",
       "abcdefghijklmno",
       4,
       Rewrap::kLines,
       {"abcd", "efgh"},
       {"ijkl", "mno", "", ""},
       1,
       3},
      {"tmux, wide characters at the new margin",
       "a\u4e2d\u4e2d\u4e2d\u4e2d\r\n",
       4,
       Rewrap::kLines,
       {"a\u4e2d", "\u4e2d\u4e2d"},
       {"\u4e2d", "", "", ""},
       1,
       0},
  };
  for (const ResizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen(4, 10);
    screen.feed(c.input);
    screen.resize(4, c.cols, c.rewrap);
    EXPECT_EQ(c.scrollback, screen.scrollback()) << screen.dump();
    EXPECT_EQ(c.rows, screen.rowTexts()) << screen.dump();
    EXPECT_EQ(c.cursorRow, screen.cursorRow());
    EXPECT_EQ(c.cursorCol, screen.cursorCol());
  }
}

// Widening a rewrapping terminal brings rows back from the history.
TEST(ScreenTest, RewrapPullsHistoryBackOntoTheScreen) {
  Screen screen(3, 10);
  screen.feed("one\r\ntwo\r\nabcdefghijklmno\r\n");
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), screen.scrollback());
  screen.resize(3, 20, Rewrap::kLines);
  EXPECT_EQ((std::vector<std::string>{"one"}), screen.scrollback());
  EXPECT_EQ((std::vector<std::string>{"two", "abcdefghijklmno", ""}), screen.rowTexts());
  EXPECT_EQ(2, screen.cursorRow());
  // Written after the resize, text wraps at the new width.
  screen.feed("\x1b[1A\x1b[2K\r" + std::string(25, 'x'));
  EXPECT_EQ((std::vector<std::string>{"one", "two", std::string(25, 'x')}), screen.lines());
}

}  // namespace
}  // namespace rxsplit::e2e
