// The selection list for a folder holding several candidate reports.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "terminal_run.h"
#include "testing/scratchdir.h"

namespace rxsplit::e2e {
namespace {

// The fields are bold, faint, underline and colour, in that order. `hasStyle` and the cell checks
// compare against these.
const Style kPlain{};
const Style kFaint{false, true, false, 0};
const Style kBold{true, false, false, 0};
const Style kUnderline{false, false, true, 0};
const Style kBlue{false, false, false, 34};
const Style kGreen{false, false, false, 32};

::testing::AssertionResult listShown(TerminalRun& run, const std::vector<std::string>& block) {
  // Raw mode is awaited first, so a test that types after this call does not send keys too early.
  // `lines()` joins wrapped rows and takes in the scrollback, so the same block fits at different
  // widths, and rows left behind by a redraw make the comparison fail.
  if (!run.waitForRawMode() || !run.waitFor([&](const Screen& s) { return s.lines() == block; })) {
    return ::testing::AssertionFailure() << "no selection list\n" << run.describe();
  }
  return ::testing::AssertionSuccess();
}

/// `count` empty candidates named r01.csv, r02.csv, ...
void writeCandidates(const ScratchDir& dir, int count) {
  // The number is padded to two digits so that r02 sorts before r10.
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "r%02d.csv", i);
    dir.write(name, "");
  }
}

// Checks the first drawing in detail: which entries are listed, the style of each part and where
// the cursor rests. It then cancels and checks that the block is gone and the folder unchanged.
TEST(SelectionListTest, OffersTheCandidatesInListingOrder) {
  ScratchDir dir;
  dir.write("Report.csv", kMarchReport);
  for (const char* other :
       {"notes.txt", "DATA.CSV", ".backup.csv", "week.2.csv", "list.csv.bak", ".csv"}) {
    dir.write(other, "");
  }
  dir.makeDirectory("old.csv");
  std::vector<std::string> items = dir.candidates();
  // Must hold before `items[0]` and `items[1]` are used below. The folder has eight entries, and
  // the other five must not be offered.
  ASSERT_EQ(3u, items.size());
  std::map<std::string, std::string> before = dir.snapshot();

  TerminalRun run(dir.path());
  ASSERT_TRUE(listShown(run, listBlock(items, 0, 0)));
  const Screen& screen = run.screen();
  EXPECT_TRUE(hasStyle(screen, 0, "Use the arrow keys to navigate:", kFaint));
  // The heading has 31 characters and a space follows, so the first key stands at column 32 and
  // the others two columns apart.
  for (int col : {32, 34, 36, 38}) {  // the key names j, k, l and h
    EXPECT_EQ(kFaint, screen.cell(0, col).style) << "column " << col << ": " << screen.styledRow(0);
  }
  EXPECT_TRUE(hasStyle(screen, 1, "?", kBlue));
  EXPECT_TRUE(hasStyle(screen, 1, "Please choose your file:", kPlain));
  EXPECT_TRUE(hasStyle(screen, 2, ">", kBold));
  EXPECT_TRUE(hasStyle(screen, 2, items[0], kUnderline));
  EXPECT_TRUE(hasStyle(screen, 3, items[1], kPlain));
  // Help line, label and three items fill rows 0 to 4.
  EXPECT_EQ(5, screen.cursorRow());  // below the block
  EXPECT_EQ(0, screen.cursorCol());
  EXPECT_FALSE(screen.cursorVisible());

  // Ctrl-C arrives as the byte 0x03 and is expected to end the run with status 1 and "^C" as the
  // message.
  run.type("\x03");
  ExitStatus status = run.waitExit();
  EXPECT_TRUE(status.exitedWith(1)) << status;
  EXPECT_EQ("^C", fatalMessage(run.errors())) << escaped(run.errors());
  EXPECT_EQ(std::vector<std::string>{}, run.screen().lines()) << run.describe();
  // `lines()` leaves blank rows out, so the cursor position is what shows that one empty line was
  // written in place of the block.
  EXPECT_EQ(1, run.screen().cursorRow());
  EXPECT_EQ(0, run.screen().cursorCol());
  EXPECT_TRUE(terminalLeftClean(run));
  EXPECT_EQ(before, dir.snapshot());
}

TEST(SelectionListTest, MovesTheCursorAndTheWindow) {
  // `start` is the first item shown and `cursor` the chosen one, both counted from 0 over the
  // whole list. The steps of a case run in one session, so each begins where the one before it
  // ended.
  struct Step {
    const char* keys;
    int start;
    int cursor;
  };
  struct Case {
    int count;
    std::vector<Step> steps;
  };
  // Five items are shown at a time, so with 12 items `start` ends at 7. Paging forward from 5
  // would reach 10 and is held at 7; the next page forward can just move the cursor, to 11. A
  // single step moves the window only when the cursor would leave it: with six items "j" goes from
  // 0, 4 to 1, 5. Arrow keys are sent in both forms terminals use, ESC [ A and ESC O A.
  const Case cases[] = {
      {12,
       {
           {"l", 5, 5},  // page forward: items 6, 8 and 12 in turn
           {"l", 7, 7},       {"l", 7, 11},
           {"l", 7, 11},      {"h", 2, 2},  // page back shows items 3-7
           {"k", 1, 1},       {"\x1b[A", 0, 0},
           {"k", 0, 0},       {"\x1b[B", 0, 1},
           {"jjj", 0, 4},  // a burst of keys
           {"\x1bOB", 1, 5},  {"\x1b[C", 6, 6},
           {"\x1b[D", 1, 1},  {"x5/\x7fJK\x1b[3~", 1, 1},  // other keys change nothing
           {"\x1bOD", 0, 0},  {"\x1bOC", 5, 5},
           {"jjjjjj", 7, 11}, {"j", 7, 11},
           {"\x1bOA", 7, 10},
       }},
      {6, {{"jjjj", 0, 4}, {"j", 1, 5}, {"j", 1, 5}, {"k", 1, 4}, {"kkkk", 0, 0}}},
      {2, {{"l", 0, 1}, {"l", 0, 1}, {"h", 0, 0}, {"j", 0, 1}, {"j", 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " items");
    ScratchDir dir;
    writeCandidates(dir, c.count);
    std::vector<std::string> items = dir.candidates();
    TerminalRun run(dir.path());
    ASSERT_TRUE(listShown(run, listBlock(items, 0, 0)));
    for (const Step& step : c.steps) {
      SCOPED_TRACE(escaped(step.keys));
      run.type(step.keys);
      std::vector<std::string> block = listBlock(items, step.start, step.cursor);
      // Waits for the redraw before the next keys go out, so a failure is reported at the step
      // that caused it.
      ASSERT_TRUE(run.waitFor([&](const Screen& s) { return s.lines() == block; }))
          << run.describe();
      // Two rows stand above the items. With `start` 7 and `cursor` 11 the underlined item is on
      // row 2 + 11 - 7 = 6.
      int cursorRow = 2 + step.cursor - step.start;
      EXPECT_TRUE(hasStyle(run.screen(), cursorRow, items[step.cursor], kUnderline));
    }
    // Ends the session with Ctrl-D, so that both ways of cancelling are covered across the tests.
    run.type("\x04");
    ExitStatus status = run.waitExit();
    EXPECT_TRUE(status.exitedWith(1)) << status;
    EXPECT_EQ("^D", fatalMessage(run.errors())) << escaped(run.errors());
    EXPECT_EQ(std::vector<std::string>{}, run.screen().lines()) << run.describe();
    EXPECT_TRUE(terminalLeftClean(run));
  }
}

TEST(SelectionListTest, ChoosesTheItemUnderTheCursor) {
  // Enter may arrive as CR or as LF, and both have to choose.
  for (const char* enter : {"\r", "\n"}) {
    SCOPED_TRACE(escaped(enter));
    ScratchDir dir;
    dir.write("a.csv", "");
    dir.write("March.csv", kMarchReport);
    dir.write("z.csv", "");
    std::vector<std::string> items = dir.candidates();
    TerminalRun run(dir.path());
    ASSERT_TRUE(listShown(run, listBlock(items, 0, 0)));
    // The position is looked up, so the test does not depend on how upper and lower case names
    // sort. With three items the window stays at 0.
    int index =
        static_cast<int>(std::find(items.begin(), items.end(), "March.csv") - items.begin());
    run.type(std::string(static_cast<std::size_t>(index), 'j'));
    std::vector<std::string> block = listBlock(items, 0, index);
    ASSERT_TRUE(run.waitFor([&](const Screen& s) { return s.lines() == block; })) << run.describe();
    run.type(enter);
    ExitStatus status = run.waitExit();
    EXPECT_TRUE(status.exitedWith(0)) << status << "\n" << run.describe();
    // The final line replaces the block; the progress lines follow from the first column.
    EXPECT_EQ((std::vector<std::string>{"v March.csv", kCentralWritten, kPurchasesWritten}),
              run.screen().lines())
        << run.describe();
    EXPECT_TRUE(hasStyle(run.screen(), 0, "v", kGreen));
    EXPECT_TRUE(hasStyle(run.screen(), 0, "March.csv", kFaint));
    // A successful run must leave the error stream empty.
    EXPECT_EQ("", run.errors());
    EXPECT_TRUE(terminalLeftClean(run));
  }
}

TEST(SelectionListTest, CtrlCAndCtrlDEndTheRun) {
  // Cancelling is tried both at once and after the cursor or the window has moved. With seven
  // items "l" brings `start` to 2, so the block to be cleared is no longer the first one drawn.
  const std::pair<const char*, const char*> cases[] = {
      {"\x03", "^C"}, {"jj\x03", "^C"}, {"\x04", "^D"}, {"lj\x04", "^D"}};
  for (const auto& [keys, message] : cases) {
    SCOPED_TRACE(escaped(keys));
    ScratchDir dir;
    writeCandidates(dir, 7);
    // Compared again after the exit to show that a cancelled run writes nothing to the folder.
    std::map<std::string, std::string> before = dir.snapshot();
    TerminalRun run(dir.path());
    ASSERT_TRUE(listShown(run, listBlock(dir.candidates(), 0, 0)));
    run.type(keys);
    ExitStatus status = run.waitExit();
    EXPECT_TRUE(status.exitedWith(1)) << status;
    EXPECT_EQ(message, fatalMessage(run.errors())) << escaped(run.errors());
    // A single empty line stands in place of the block.
    EXPECT_EQ(std::vector<std::string>{}, run.screen().lines()) << run.describe();
    EXPECT_EQ(1, run.screen().cursorRow());
    EXPECT_EQ(0, run.screen().cursorCol());
    EXPECT_TRUE(terminalLeftClean(run));
    EXPECT_EQ(before, dir.snapshot());
  }
}

TEST(SelectionListTest, RedrawsInPlaceOnANarrowTerminal) {
  ScratchDir dir;
  for (int i = 1; i <= 7; ++i) {
    // These names have 33 characters, more than the 20 columns, so each item wraps and a redraw
    // has to climb more rows than it has lines.
    dir.write("march-2020-central-fill-part" + std::to_string(i) + ".csv", kMarchReport);
  }
  std::vector<std::string> items = dir.candidates();
  TerminalRun run(dir.path(), {.size = {30, 20}, .controllingTerminal = true});
  ASSERT_TRUE(listShown(run, listBlock(items, 0, 0)));
  // Each pair gives the window start and the cursor after the keys. From 0, 1 a page forward is
  // held at start 2, the last window of seven items, and pulls the cursor to 2.
  const std::pair<const char*, std::pair<int, int>> steps[] = {
      {"j", {0, 1}}, {"l", {2, 2}}, {"jjjj", {2, 6}}, {"x", {2, 6}}, {"h", {0, 0}}, {"jj", {0, 2}},
  };
  for (const auto& [keys, place] : steps) {
    SCOPED_TRACE(escaped(keys));
    run.type(keys);
    std::vector<std::string> block = listBlock(items, place.first, place.second);
    ASSERT_TRUE(run.waitFor([&](const Screen& s) { return s.lines() == block; })) << run.describe();
  }
  // The 30 rows hold the whole block, so a scrolled row would mean that redraws had crept down the
  // screen.
  EXPECT_TRUE(run.screen().scrollback().empty()) << run.describe();
  run.type("\r");
  ExitStatus status = run.waitExit();
  EXPECT_TRUE(status.exitedWith(0)) << status << "\n" << run.describe();
  // The last step left the cursor on index 2, so that item is the one chosen.
  EXPECT_EQ((std::vector<std::string>{"v " + items[2], kCentralWritten, kPurchasesWritten}),
            run.screen().lines())
      << run.describe();
  EXPECT_TRUE(terminalLeftClean(run));
}

// At 40 columns the long item's row is 80 columns wide but takes three rows:
// the eighteenth ideograph does not fit in the last column of the first row.
TEST(SelectionListTest, RedrawsInPlaceWhenAWideCharacterMeetsTheMargin) {
  std::string wide = "a";
  for (int i = 0; i < 18; ++i) wide += "\u4e2d";
  // The name is 1 + 36 + 35 + 4 = 76 columns wide and starts at column 4. The first row takes 4 +
  // 1 + 34 = 39 columns, the second the last ideograph and 38 letters, and the third the final v.
  // Dividing 80 by 40 would give two rows and leave a redraw one row short.
  wide += std::string(35, 'b') + ".csv";
  ScratchDir dir;
  dir.write("z.csv", "");
  dir.write(wide, "");
  std::vector<std::string> items = dir.candidates();
  TerminalRun run(dir.path(), {.size = {24, 40}, .controllingTerminal = true});
  ASSERT_TRUE(listShown(run, listBlock(items, 0, 0)));
  EXPECT_EQ(6, run.screen().cursorRow()) << run.describe();  // 1 + 1 + 3 + 1 rows, then the cursor
  // Moves to the long item and away from it, with one ignored key in between, so that it is
  // redrawn both with and without the cursor on it.
  for (const auto& [keys, cursor] : {std::pair{"j", 1}, {"k", 0}, {"j", 1}, {"x", 1}, {"k", 0}}) {
    SCOPED_TRACE(keys);
    run.type(keys);
    std::vector<std::string> block = listBlock(items, 0, cursor);
    ASSERT_TRUE(run.waitFor([&](const Screen& s) { return s.lines() == block; })) << run.describe();
    // A row miscounted in one redraw would shift the block, and the cursor below it would no
    // longer be on row 6.
    EXPECT_EQ(6, run.screen().cursorRow()) << run.describe();
  }
  run.type("\x03");
  EXPECT_TRUE(run.waitExit().exitedWith(1));
  EXPECT_EQ(std::vector<std::string>{}, run.screen().lines()) << run.describe();
  EXPECT_EQ(1, run.screen().cursorRow());
  EXPECT_TRUE(terminalLeftClean(run));
}

// File names may hold ESC, LF and BEL. The list must not pass them on to the terminal, yet
// choosing such a name has to open the right file.
TEST(SelectionListTest, ShowsControlBytesInNamesHarmlessly) {
  ScratchDir dir;
  dir.write("esc\x1b[2Jclear.csv", "");
  dir.write("two\nlines.csv", kMarchReport);
  dir.write("bell\x07.csv", "");
  std::vector<std::string> items = dir.candidates();
  TerminalRun run(dir.path());
  // `listShown` does not fit here, as it needs the exact text of the block and this test leaves
  // open how a control byte is displayed.
  ASSERT_TRUE(run.waitForRawMode());
  // Whatever form the bytes take, each name stays on its own row of the block.
  auto shown = [&](const Screen& s) {
    std::vector<std::string> lines = s.lines();
    if (lines.size() != 5 || lines[0] != kHelpLine || lines[1] != kLabelLine) return false;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::string& row = lines[2 + i];
      // The parts before and after the control byte have to appear as they are: for
      // "two\nlines.csv" these are "two" and "lines.csv", and what stands between them is free.
      std::string first = items[i].substr(0, items[i].find_first_of("\x1b\n\x07"));
      std::string last = items[i].substr(items[i].find_last_of("\x1b\n\x07") + 1);
      // The bytes after ESC may be shown or dropped together with it, so just the text behind the
      // whole sequence is required.
      if (last == "[2Jclear.csv") last = "clear.csv";
      // The name must start at offset 4, behind the marker, and its end must be the end of the
      // same line.
      if (row.find(first) != 4 || !row.ends_with(last)) return false;
    }
    return true;
  };
  ASSERT_TRUE(run.waitFor(shown)) << run.describe();
  // The raw output is searched because the screen model would not give these away: it carries out
  // ESC[2J and passes over BEL without recording either. LF is looked for with and without CR,
  // since a terminal may put CR before it.
  for (const char* danger : {"\x1b[2J", "two\n", "two\r\n", "\x07"}) {
    EXPECT_EQ(std::string::npos, run.output().find(danger)) << escaped(danger);
  }
  EXPECT_EQ(std::vector<std::string>{}, run.screen().unknownSequences());

  // The chosen name comes back unchanged: the report is read under it.
  int index =
      static_cast<int>(std::find(items.begin(), items.end(), "two\nlines.csv") - items.begin());
  // The moves and Enter go out in one burst, so the keys have to be handled in order, with none
  // lost.
  run.type(std::string(static_cast<std::size_t>(index), 'j') + "\r");
  ExitStatus status = run.waitExit();
  EXPECT_TRUE(status.exitedWith(0)) << status << "\n" << run.describe();
  std::vector<std::string> lines = run.screen().lines();
  ASSERT_EQ(3u, lines.size()) << run.describe();
  EXPECT_TRUE(lines[0].starts_with("v two") && lines[0].ends_with("lines.csv")) << lines[0];
  // Searched again because the line that confirms the choice prints the name once more.
  EXPECT_EQ(std::string::npos, run.output().find("two\n"));
  EXPECT_TRUE(terminalLeftClean(run));
}

}  // namespace
}  // namespace rxsplit::e2e
