/*
 * Compares the exact bytes BlockPainter writes to a ScriptedConsole, frame by frame, with the
 * expected escape sequences. Where a block is redrawn, the number of kUpErase at the start of the
 * next frame shows how many rows the painter took the old block to fill. The width comes from the
 * console's constructor, and setWidth changes it between frames to play a resize.
 */
#include "prompt/blockpainter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/scriptedconsole.h"

namespace rxsplit {
namespace {

// One step of the climb: up a row, then erase it.
const std::string kUpErase = "\x1b[1A\x1b[2K";

std::string repeat(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

TEST(BlockPainterTest, FirstFrameHidesTheCursorAndDrawsEachLine) {
  ScriptedConsole console;
  BlockPainter painter(&console);
  painter.draw({"one", "two"});
  // No kUpErase here, as there is no earlier block to climb over.
  EXPECT_EQ((std::vector<std::string>{"\x1b[?25l\x1b[2K\rone\r\n\x1b[2K\rtwo\r\n"}),
            console.frames());
}

TEST(BlockPainterTest, RedrawClimbsOverTheOldBlockInOneWrite) {
  ScriptedConsole console;
  BlockPainter painter(&console);
  painter.draw({"one", "two", "three"});
  painter.draw({"four"});
  painter.draw({"five", "six"});
  ASSERT_EQ(3u, console.frames().size());
  // The climb follows the old block's three lines, not the single new one; the third frame then
  // climbs just one.
  EXPECT_EQ(repeat(kUpErase, 3) + "\x1b[2K\rfour\r\n", console.frames()[1]);
  EXPECT_EQ(kUpErase + "\x1b[2K\rfive\r\n\x1b[2K\rsix\r\n", console.frames()[2]);
}

TEST(BlockPainterTest, FinishLeavesOneLineAndShowsTheCursor) {
  ScriptedConsole console;
  BlockPainter painter(&console);
  painter.draw({"a", "b"});
  painter.finish("done");
  ASSERT_EQ(2u, console.frames().size());
  // The cursor was hidden by the first frame, so the last one only shows it.
  EXPECT_EQ(repeat(kUpErase, 2) + "\x1b[2K\rdone\r\n\x1b[?25h", console.frames()[1]);
}

TEST(BlockPainterTest, FinishWithoutADrawnBlockStillHidesAndShows) {
  ScriptedConsole console;
  BlockPainter painter(&console);
  painter.finish("");
  // An empty line still counts as a line: its row is erased and ended, leaving the cursor on the
  // row below.
  EXPECT_EQ((std::vector<std::string>{"\x1b[?25l\x1b[2K\r\r\n\x1b[?25h"}), console.frames());
}

TEST(BlockPainterTest, CountsTheRowsOfWrappedLines) {
  // The first line takes 23 columns (styles take none, the ideograph two),
  // the second exactly 10, which fills a row of width 10 without wrapping.
  const std::string wide = "\x1b[1m" + std::string(20, 'x') + "\x1b[0m\xE6\x97\xA5\xE2\x96\x88";
  struct Case {
    std::size_t width;
    std::size_t rows;
  };
  // At width 22 the 23 columns need 2 rows, plus 1 for the second line, making 3. At width 10 they
  // need 3, making 4. A width of 0 counts each line as one row.
  const Case cases[] = {{80, 2}, {23, 2}, {22, 3}, {10, 4}, {0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width));
    ScriptedConsole console("", c.width);
    BlockPainter painter(&console);
    painter.draw({wide, std::string(10, 'y')});
    painter.draw({"z"});
    ASSERT_EQ(2u, console.frames().size());
    EXPECT_EQ(repeat(kUpErase, c.rows) + "\x1b[2K\rz\r\n", console.frames()[1]);
  }
}

TEST(BlockPainterTest, FollowsAResizeBetweenFrames) {
  ScriptedConsole console("", 80);
  BlockPainter painter(&console);
  painter.draw({std::string(30, 'x')});
  console.setWidth(12);
  painter.draw({"a"});
  painter.finish(std::string(30, 'y'));
  ASSERT_EQ(3u, console.frames().size());
  // The 30 columns took one row at width 80 but rewrap to 12 + 12 + 6 at width 12, hence 3.
  EXPECT_EQ(repeat(kUpErase, 3) + "\x1b[2K\ra\r\n", console.frames()[1]);
  // Only the old block "a" sets the climb; the length of the new line plays no part.
  EXPECT_EQ(kUpErase + "\x1b[2K\r" + std::string(30, 'y') + "\r\n\x1b[?25h", console.frames()[2]);
}

// A terminal that rewraps its lines holds the old block in the rows it takes
// at the new width, one that does not in the rows it took when drawn: the
// climb covers the larger.
TEST(BlockPainterTest, ClimbsOverTheOldBlockWhetherOrNotTheTerminalRewraps) {
  struct Case {
    std::vector<std::string> block;
    std::size_t drawnAt;
    std::size_t resizedTo;
    std::size_t rows;
  };
  // The larger count is taken over the whole block, not line by line. From 12 to 40 columns it is
  // 3 + 1 as drawn against 1 + 1, so 4; from 40 to 5 it is 6 + 2 rewrapped against 1 + 1, so 8. A
  // two-column ideograph after "abcd" does not fit in 5 columns and moves whole to a second row.
  const Case cases[] = {
      {{std::string(30, 'x')}, 10, 80, 3},  // as drawn
      {{std::string(30, 'x')}, 80, 10, 3},  // rewrapped
      {{std::string(30, 'x'), "short"}, 12, 40, 4},
      {{std::string(30, 'x'), std::string(7, 'y')}, 40, 5, 8},
      {{"abcd\xE4\xB8\xAD"}, 5, 6, 2},  // the ideograph wrapped at the margin
      {{"abcd\xE4\xB8\xAD"}, 6, 5, 2},
      {{std::string(30, 'x')}, 0, 10, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.drawnAt) + " to " + std::to_string(c.resizedTo) + " columns");
    ScriptedConsole console("", c.drawnAt);
    BlockPainter painter(&console);
    painter.draw(c.block);
    console.setWidth(c.resizedTo);
    painter.draw({"z"});
    ASSERT_EQ(2u, console.frames().size());
    EXPECT_EQ(repeat(kUpErase, c.rows) + "\x1b[2K\rz\r\n", console.frames()[1]);
  }
}

TEST(BlockPainterTest, SuspendErasesTheBlockAndTheNextFrameStartsAfresh) {
  // At width 10 the 15 columns wrap to two rows, so with "one" the block fills three.
  ScriptedConsole console("", 10);
  BlockPainter painter(&console);
  painter.draw({"one", std::string(15, 'x')});
  painter.suspend();
  painter.draw({"three"});
  painter.finish("done");
  // The stop is recorded among the frames, which pins the order: the cursor is shown before it and
  // hidden after it. The frame that follows has no climb, since suspend forgot the block.
  EXPECT_EQ((std::vector<std::string>{
                "\x1b[?25l\x1b[2K\rone\r\n\x1b[2K\r" + std::string(15, 'x') + "\r\n",
                repeat(kUpErase, 3) + "\x1b[?25h",
                std::string(ScriptedConsole::kStopped),
                "\x1b[?25l\x1b[2K\rthree\r\n",
                kUpErase + "\x1b[2K\rdone\r\n\x1b[?25h",
            }),
            console.frames());
}

}  // namespace
}  // namespace rxsplit
