/*
 * Feeds scripted keystrokes to selectPrompt and compares the frames the console recorded, byte for
 * byte, with expected escape sequences. Most cases go through run(), which builds numbered items
 * and collects the error, the two outputs and the frames in one Outcome. Cases that need a paste,
 * a stop or their own items set up the console themselves. Expected lists come from selectionBlock
 * with a ListModel of item count, window size, first visible item and cursor, so these tests check
 * movement and redrawing, not the look of a row.
 */
#include "prompt/selectprompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prompt/frames.h"
#include "testing/scriptedconsole.h"

namespace rxsplit {
namespace {

// Each pair moves up one row and clears it. Seven pairs cover the help line, the label line and
// five item rows, so this prefix fits only lists that fill the window of five.
const std::string kRedrawSeven =
    "\x1b[1A\x1b[2K\x1b[1A\x1b[2K\x1b[1A\x1b[2K\x1b[1A\x1b[2K"
    "\x1b[1A\x1b[2K\x1b[1A\x1b[2K\x1b[1A\x1b[2K";

// Numbering starts at 1, so the item at index i is named "r" plus i + 1: index 0 is "r1.csv".
std::vector<std::string> names(std::size_t count) {
  std::vector<std::string> items;
  for (std::size_t i = 1; i <= count; ++i) items.push_back("r" + std::to_string(i) + ".csv");
  return items;
}

// The frame text that draws `lines` as a whole block.
std::string block(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "\x1b[2K\r" + line + "\r\n";
  return out;
}

struct Outcome {
  Error err;
  // 99 and "unset" match no item that run() offers, so a test can tell an untouched output from a
  // written one.
  std::size_t index = 99;
  std::string text = "unset";
  std::vector<std::string> frames;
};

Outcome run(std::size_t count, std::string_view typed) {
  ScriptedConsole console(typed);
  Outcome outcome;
  outcome.err = selectPrompt("Pick", names(count), 5, 0, &console, &outcome.index, &outcome.text);
  outcome.frames = console.frames();
  return outcome;
}

// One key gives two frames: the opening list, which also hides the cursor, and the closing one,
// which replaces the list with a single line and shows the cursor again.
TEST(SelectPromptTest, FirstFrameAndChoice) {
  const Outcome outcome = run(7, "\r");
  EXPECT_FALSE(outcome.err);
  EXPECT_EQ(0u, outcome.index);
  EXPECT_EQ("r1.csv", outcome.text);
  ASSERT_EQ(2u, outcome.frames.size());
  EXPECT_EQ("\x1b[?25l" + block(selectionBlock("Pick", names(7), ListModel{7, 5, 0, 0})),
            outcome.frames[0]);
  EXPECT_EQ(kRedrawSeven + "\x1b[2K\r\x1b[32mv\x1b[0m \x1b[2mr1.csv\x1b[0m\r\n\x1b[?25h",
            outcome.frames[1]);
}

TEST(SelectPromptTest, KeysMoveTheCursor) {
  struct Case {
    std::size_t count;
    std::string typed;
    std::size_t chosen;
  };
  // The arrow keys are tried in both forms terminals send, "ESC [" and "ESC O". Movement stops at
  // either end: "kkk" stays on 0, and eight Downs in six items stop on 5. With twelve items two
  // pages down reach 7, the first row of the last full window (12 - 5), a third reaches the last
  // item, 11, and a Left after four Rights gives 2.
  const Case cases[] = {
      {7, "j\r", 1},
      {7, "\x1b[B\x1b[B\r", 2},
      {7, "\x1bOB\x1bOB\x1bOA\r", 1},
      {7, "jjk\r", 1},
      {7, "kkk\r", 0},
      {12, "lll\r", 11},
      {12, "\x1b[C\x1b[C\x1b[C\x1b[C\x1b[D\r", 2},
      {12, "\x1bOC\x1bOC\r", 7},
      {12, "lh\r", 0},
      {2, "l\r", 1},
      {2, "ll\r", 1},
      {6, "jjjjjjjj\n", 5},
      // Other keys change nothing.
      {7, "jJKxq1/ \x7f\t\x1b[3~\x1b\r", 1},
  };
  for (const Case& c : cases) {
    // Names the failing case in the test output; PrintToString makes its control bytes readable.
    SCOPED_TRACE(testing::PrintToString(c.typed));
    const Outcome outcome = run(c.count, c.typed);
    EXPECT_FALSE(outcome.err);
    EXPECT_EQ(c.chosen, outcome.index);
    EXPECT_EQ("r" + std::to_string(c.chosen + 1) + ".csv", outcome.text);
  }
}

TEST(SelectPromptTest, EveryKeyRedrawsTheWholeList) {
  // Six items: the fifth Down scrolls to items 2-6.
  const Outcome outcome = run(6, "jjjjjx\x04");
  // The opening frame plus one for each of the seven keys; Ctrl-D accounts for the last.
  ASSERT_EQ(8u, outcome.frames.size());
  EXPECT_EQ(kRedrawSeven + block(selectionBlock("Pick", names(6), ListModel{6, 5, 0, 4})),
            outcome.frames[4]);
  EXPECT_EQ(kRedrawSeven + block(selectionBlock("Pick", names(6), ListModel{6, 5, 1, 5})),
            outcome.frames[5]);
  EXPECT_EQ(outcome.frames[5], outcome.frames[6]);  // "x" changes nothing
}

TEST(SelectPromptTest, AppliesEveryKeyOfOneReadBeforeDrawing) {
  ScriptedConsole console;
  // The paste arrives as a single read and gives a single frame, so with the opening and closing
  // frames there are three. Five Downs put the cursor on 5 and scroll the window to start at 1;
  // "k" then moves the cursor to 4, still inside that window, so the start stays 1.
  console.paste("jjjjjxk");
  console.type("\x03");
  std::size_t index = 99;
  std::string text;
  EXPECT_EQ("^C", selectPrompt("Pick", names(7), 5, 0, &console, &index, &text).message());
  ASSERT_EQ(3u, console.frames().size());
  EXPECT_EQ(kRedrawSeven + block(selectionBlock("Pick", names(7), ListModel{7, 5, 1, 4})),
            console.frames()[1]);
}

TEST(SelectPromptTest, DrawsTheListAfreshAfterAStop) {
  ScriptedConsole console("j");
  console.askToStop();
  console.type("j\r");
  std::size_t index = 99;
  std::string text;
  EXPECT_FALSE(selectPrompt("Pick", names(7), 5, 0, &console, &index, &text));
  EXPECT_EQ(2u, index);
  // The frames are the opening list, the first "j", the erased list with the cursor shown, the
  // stop marker, the fresh list, the second "j" and the closing line. The fresh list has no
  // climbing prefix, as its old rows were already erased before the stop, and it keeps the cursor
  // on item 1.
  ASSERT_EQ(7u, console.frames().size());
  EXPECT_EQ(kRedrawSeven + "\x1b[?25h", console.frames()[2]);
  EXPECT_EQ(ScriptedConsole::kStopped, console.frames()[3]);
  EXPECT_EQ("\x1b[?25l" + block(selectionBlock("Pick", names(7), ListModel{7, 5, 0, 1})),
            console.frames()[4]);
  EXPECT_EQ(kRedrawSeven + block(selectionBlock("Pick", names(7), ListModel{7, 5, 0, 2})),
            console.frames()[5]);
}

TEST(SelectPromptTest, ShorterBlockClimbsOnlyItsOwnRows) {
  const Outcome outcome = run(2, "j\x03");
  ASSERT_EQ(3u, outcome.frames.size());
  // Two items make four rows with the help and label lines. Climbing seven would erase three rows
  // of whatever stood above the prompt.
  const std::string climbFour = "\x1b[1A\x1b[2K\x1b[1A\x1b[2K\x1b[1A\x1b[2K\x1b[1A\x1b[2K";
  EXPECT_EQ(climbFour + block(selectionBlock("Pick", names(2), ListModel{2, 5, 0, 1})),
            outcome.frames[1]);
  EXPECT_EQ(climbFour + "\x1b[2K\r\r\n\x1b[?25h", outcome.frames[2]);
}

TEST(SelectPromptTest, InterruptAndEndOfInput) {
  struct Case {
    std::string typed;
    std::string message;
  };
  // A script that runs out counts as end of input, so "j" and the empty script give the same "^D"
  // as a typed Ctrl-D. The list is drawn even for the empty script, hence the seven-row climb in
  // its last frame.
  const Case cases[] = {{"\x03", "^C"}, {"jj\x03", "^C"}, {"\x04", "^D"}, {"j", "^D"}, {"", "^D"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    const Outcome outcome = run(7, c.typed);
    ASSERT_TRUE(outcome.err);
    EXPECT_EQ(c.message, outcome.err.message());
    EXPECT_EQ(99u, outcome.index);
    EXPECT_EQ("unset", outcome.text);
    EXPECT_EQ(kRedrawSeven + "\x1b[2K\r\r\n\x1b[?25h", outcome.frames.back());
  }
}

TEST(SelectPromptTest, ReturnsTheNameUnchangedThoughItIsShownHarmlessly) {
  ScriptedConsole console("j\r");
  std::size_t index = 0;
  std::string text;
  const std::vector<std::string> items = {"a.csv", "evil\x1b[2J\n.csv"};
  EXPECT_FALSE(selectPrompt("Pick", items, 5, 0, &console, &index, &text));
  EXPECT_EQ(1u, index);
  EXPECT_EQ("evil\x1b[2J\n.csv", text);
  // Only the displayed copy is altered: ESC appears as "^[" and the line feed as "^J", so the name
  // can neither clear the screen nor break the row count that the climb relies on.
  EXPECT_EQ(
      "\x1b[1A\x1b[2K\x1b[1A\x1b[2K\x1b[1A\x1b[2K\x1b[1A\x1b[2K"
      "\x1b[2K\r\x1b[32mv\x1b[0m \x1b[2mevil^[[2J^J.csv\x1b[0m\r\n\x1b[?25h",
      console.frames().back());
}

}  // namespace
}  // namespace rxsplit
