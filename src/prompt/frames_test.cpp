/*
 * Compares the prompts' lines byte for byte, styles and trailing spaces included, without any
 * console. Selection blocks are built from ListModel values set by hand, in the order count,
 * windowSize, start, cursor, so a scrolled window needs no moves first. Names holding control
 * bytes or invisible characters have tests of their own.
 */
#include "prompt/frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rxsplit {
namespace {

// Has a question mark inside and a file name at the end, so the mark the prompt adds lands after
// the name.
const std::string kQuestion = "One file found, Would you like to process this file?  March.csv";

TEST(FramesTest, AnswerMarkStandsAtTheCursor) {
  struct Case {
    std::vector<std::string> answer;
    std::size_t cursor;
    std::string shown;
  };
  // A y with the cursor on it draws the same as an empty answer, since the mark covers it. Cursors
  // count elements and not bytes, so the two-byte first character of the last case is replaced
  // whole.
  const Case cases[] = {
      {{}, 0, "\u2588"},
      {{"y"}, 1, "y\u2588"},
      {{"y"}, 0, "\u2588"},
      {{"a", "x", "b"}, 2, "ax\u2588"},
      {{"a", "x", "b"}, 3, "axb\u2588"},
      {{"\u00e9", "\u65e5"}, 0, "\u2588\u65e5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(c.shown, answerWithMark(c.answer, c.cursor));
  }
}

TEST(FramesTest, ConfirmationLines) {
  // The icon opens two styles, blue and bold, and a single reset closes both.
  EXPECT_EQ(
      "\x1b[34m\x1b[1m?\x1b[0m \x1b[1mOne file found, Would you like to process this file?  "
      "March.csv\x1b[0m? \x1b[2m[y/N]\x1b[0m \u2588",
      confirmationLine(kQuestion, {}, 0));
  EXPECT_EQ(
      "\x1b[34m\x1b[1m?\x1b[0m \x1b[1mOne file found, Would you like to process this file?  "
      "March.csv\x1b[0m? \x1b[2m[y/N]\x1b[0m Y\u2588",
      confirmationLine(kQuestion, {"Y"}, 1));
  EXPECT_EQ(
      "\x1b[2mOne file found, Would you like to process this file?  March.csv:\x1b[0m y\u2588",
      confirmationAccepted(kQuestion, {"y"}, 1));
  EXPECT_EQ(
      "\x1b[31m\x1b[1mx\x1b[0m \x1b[1mOne file found, Would you like to process this file?  "
      "March.csv:\x1b[0m ",
      confirmationDeclined(kQuestion));
}

TEST(FramesTest, ConfirmationShowsControlBytesOfTheNameHarmlessly) {
  // The escape in the name comes out as ^[ and the newline as ^J, so a sequence that would clear
  // the screen is drawn as text and the prompt stays one line. The real escapes expected here are
  // the prompt's own styles.
  EXPECT_EQ("\x1b[34m\x1b[1m?\x1b[0m \x1b[1mname^[[2J^J.csv\x1b[0m? \x1b[2m[y/N]\x1b[0m \u2588",
            confirmationLine("name\x1b[2J\n.csv", {}, 0));
  EXPECT_EQ("\x1b[31m\x1b[1mx\x1b[0m \x1b[1ma^M:\x1b[0m ", confirmationDeclined("a\r"));
  EXPECT_EQ("\x1b[2ma^G:\x1b[0m y\u2588", confirmationAccepted("a\a", {"y"}, 1));
}

// Each letter is a faint run of its own with plain spaces between, and the line ends in a space.
const std::string kHelp =
    "\x1b[2mUse the arrow keys to navigate:\x1b[0m \x1b[2mj\x1b[0m \x1b[2mk\x1b[0m "
    "\x1b[2ml\x1b[0m \x1b[2mh\x1b[0m ";
// This icon is blue without bold, unlike the confirmation's, and the label has no style.
const std::string kLabel = "\x1b[34m?\x1b[0m Please choose your file: ";

// Names count from 1 while ListModel counts from 0, so cursor 3 stands on r4.csv.
std::vector<std::string> names(std::size_t count) {
  std::vector<std::string> items;
  for (std::size_t i = 1; i <= count; ++i) items.push_back("r" + std::to_string(i) + ".csv");
  return items;
}

// Indexes 0 to 4 of 7 are shown: the last row is marked for the two items below, the first is not
// because nothing lies above.
TEST(FramesTest, SelectionBlockOfSevenItemsAtTheStart) {
  EXPECT_EQ((std::vector<std::string>{kHelp, kLabel, "  \x1b[1m>\x1b[0m \x1b[4mr1.csv\x1b[0m",
                                      "    r2.csv", "    r3.csv", "    r4.csv", "\u2193   r5.csv"}),
            selectionBlock("Please choose your file", names(7), ListModel{7, 5, 0, 0}));
}

// Indexes 1 to 5 of 7 are shown, which hides one item at each end and brings out both marks.
TEST(FramesTest, SelectionBlockScrolledToTheMiddle) {
  EXPECT_EQ((std::vector<std::string>{kHelp, kLabel, "\u2191   r2.csv", "    r3.csv",
                                      "  \x1b[1m>\x1b[0m \x1b[4mr4.csv\x1b[0m", "    r5.csv",
                                      "\u2193   r6.csv"}),
            selectionBlock("Please choose your file", names(7), ListModel{7, 5, 1, 3}));
}

// Start 1 plus window 5 reaches the count of 6, so no down mark is drawn and the cursor row keeps
// a blank margin.
TEST(FramesTest, SelectionBlockScrolledToTheEnd) {
  EXPECT_EQ((std::vector<std::string>{kHelp, kLabel, "\u2191   r2.csv", "    r3.csv", "    r4.csv",
                                      "    r5.csv", "  \x1b[1m>\x1b[0m \x1b[4mr6.csv\x1b[0m"}),
            selectionBlock("Please choose your file", names(6), ListModel{6, 5, 1, 5}));
}

// The window is larger than the list; the block simply ends after the second item, with no blank
// rows to fill it.
TEST(FramesTest, SelectionBlockOfTwoItemsHasNoScrollMarks) {
  EXPECT_EQ((std::vector<std::string>{kHelp, kLabel, "    r1.csv",
                                      "  \x1b[1m>\x1b[0m \x1b[4mr2.csv\x1b[0m"}),
            selectionBlock("Please choose your file", names(2), ListModel{2, 5, 0, 1}));
}

TEST(FramesTest, SelectionBlockOfOneItem) {
  EXPECT_EQ((std::vector<std::string>{kHelp, kLabel, "  \x1b[1m>\x1b[0m \x1b[4monly\x1b[0m"}),
            selectionBlock("Please choose your file", {"only"}, ListModel{1, 5, 0, 0}));
}

TEST(FramesTest, SelectionShowsControlBytesOfNamesHarmlessly) {
  // \xC2\x9B is the UTF-8 form of U+009B, a single control character that terminals may take for
  // the start of an escape sequence. It is expected as the four characters \x9b.
  EXPECT_EQ(
      (std::vector<std::string>{
          kHelp, "\x1b[34m?\x1b[0m pick^[: ", "  \x1b[1m>\x1b[0m \x1b[4ma^[[31m.csv\x1b[0m",
          "    b^M^J\\x9b.csv"}),
      selectionBlock("pick\x1b", {"a\x1b[31m.csv", "b\r\n\xC2\x9B.csv"}, ListModel{2, 5, 0, 0}));
  EXPECT_EQ("\x1b[32mv\x1b[0m \x1b[2ma^[[31m.csv\x1b[0m", selectionChosen("a\x1b[31m.csv"));
}

// Names that would read as other names: a right-to-left override turns
// "March\u202Evsc.csv" into what looks like "Marchcsv.csv", a zero-width
// space makes a twin of "April.csv". Quotes and backslashes stay as they are.
TEST(FramesTest, NamesThatWouldPassForOthersAreShownAsTheyAre) {
  // The doubled backslashes stand for one in the output, so the override and the zero-width space
  // appear as their code points in plain characters.
  EXPECT_EQ((std::vector<std::string>{kHelp, kLabel,
                                      "  \x1b[1m>\x1b[0m \x1b[4mMarch\\u{202E}vsc.csv\x1b[0m",
                                      "    Apr\\u{200B}il.csv", "    a \"b\" \\c.csv"}),
            selectionBlock("Please choose your file",
                           {"March\xE2\x80\xAEvsc.csv", "Apr\xE2\x80\x8Bil.csv", "a \"b\" \\c.csv"},
                           ListModel{3, 5, 0, 0}));
  EXPECT_EQ("\x1b[32mv\x1b[0m \x1b[2mMarch\\u{202E}vsc.csv\x1b[0m",
            selectionChosen("March\xE2\x80\xAEvsc.csv"));
  // U+FEFF, the byte order mark, has no visible shape either and is spelled out in the same way.
  EXPECT_EQ(
      "\x1b[34m\x1b[1m?\x1b[0m \x1b[1mGo on?  \\u{FEFF}x.csv\x1b[0m? \x1b[2m[y/N]\x1b[0m \u2588",
      confirmationLine("Go on?  \xEF\xBB\xBFx.csv", {}, 0));
}

TEST(FramesTest, SelectionChosen) {
  EXPECT_EQ("\x1b[32mv\x1b[0m \x1b[2mMarch.csv\x1b[0m", selectionChosen("March.csv"));
}

}  // namespace
}  // namespace rxsplit
