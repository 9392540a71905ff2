// A prompt while its terminal changes under it: the window resized, the
// program stopped from outside and continued.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "terminal_run.h"
#include "testing/scratchdir.h"

namespace rxsplit::e2e {
namespace {

/// A folder whose run shows the confirmation prompt (one candidate) or the selection list.
struct Folder {
  const char* prompt;
  std::vector<std::string> names;
};
const Folder kFolders[] = {
    {"confirmation", {"March.csv"}},
    {"selection list", {"march-part1.csv", "march-part2.csv", "march-part3.csv"}},
};

/// The block before any key, and after "j" (typed into the answer, or the cursor on the second
/// item).
std::vector<std::string> blockOf(const std::vector<std::string>& candidates, bool afterJ) {
  if (candidates.size() == 1) return {confirmLine(candidates[0], afterJ ? "j\u2588" : "\u2588")};
  return listBlock(candidates, 0, afterJ ? 1 : 0);
}

/// The screen holds `block` and nothing else, and the cursor rests right below it.
bool showsAlone(const Screen& screen, const std::vector<std::string>& block) {
  if (screen.screenLines() != block) return false;
  const int below = screen.cursorRow();
  if (below == 0 || screen.row(below - 1).empty() || screen.cursorCol() != 0) return false;
  for (int row = below; row < screen.rows(); ++row) {
    if (!screen.row(row).empty()) return false;
  }
  return true;
}

// A terminal that rewraps its lines (tmux) and one that does not (xterm)
// leave the old block on different rows; neither may keep a row of it.
TEST(ResizeTest, RedrawsAtOnceAtTheNewWidth) {
  struct Case {
    const char* terminal;
    Rewrap rewrap;
    int from;
    int to;
  };
  const Case cases[] = {
      {"xterm", Rewrap::kNone, 10, 80}, {"xterm", Rewrap::kNone, 80, 10},
      {"xterm", Rewrap::kNone, 25, 17}, {"tmux", Rewrap::kLines, 10, 80},
      {"tmux", Rewrap::kLines, 80, 10}, {"tmux", Rewrap::kLines, 17, 25},
  };
  for (const Folder& folder : kFolders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(folder.prompt) + ", " + c.terminal + ", " + std::to_string(c.from) +
                   " to " + std::to_string(c.to) + " columns");
      ScratchDir dir;
      for (const std::string& name : folder.names) dir.write(name, kMarchReport);
      const std::vector<std::string> candidates = dir.candidates();
      TerminalRun run(dir.path(), {.size = {24, c.from}, .controllingTerminal = true});
      const std::vector<std::string> before = blockOf(candidates, false);
      ASSERT_TRUE(run.waitForRawMode());
      ASSERT_TRUE(run.waitFor([&](const Screen& s) { return showsAlone(s, before); }))
          << run.describe();

      // Redrawn without waiting for a key.
      run.resize({24, c.to}, c.rewrap);
      EXPECT_TRUE(run.waitFor([&](const Screen& s) { return showsAlone(s, before); }))
          << run.describe();
      if (c.rewrap == Rewrap::kNone) {
        EXPECT_EQ(before, run.screen().lines()) << run.describe();
      }

      const std::vector<std::string> after = blockOf(candidates, true);
      run.type("j");
      EXPECT_TRUE(run.waitFor([&](const Screen& s) { return showsAlone(s, after); }))
          << run.describe();
      run.type("\x03");
      EXPECT_TRUE(run.waitExit().exitedWith(1));
      EXPECT_EQ(std::vector<std::string>{}, run.screen().screenLines()) << run.describe();
      EXPECT_TRUE(terminalLeftClean(run));
    }
  }
}

// Stopped from outside (job control, kill -TSTP), the prompt gives the
// terminal back as it found it, with the block cleared and the cursor shown;
// continued, it takes the terminal again and draws the block afresh.
TEST(StopTest, GivesTheTerminalBackAndTakesItAgainOnContinuing) {
  for (const Folder& folder : kFolders) {
    for (const bool resizedWhileStopped : {false, true}) {
      SCOPED_TRACE(std::string(folder.prompt) +
                   (resizedWhileStopped ? ", resized while stopped" : ""));
      ScratchDir dir;
      for (const std::string& name : folder.names) dir.write(name, kMarchReport);
      const std::vector<std::string> candidates = dir.candidates();
      TerminalRun run(dir.path(),
                      {.size = {24, 40}, .controllingTerminal = true, .jobControl = true});
      const std::vector<std::string> block = blockOf(candidates, true);
      ASSERT_TRUE(run.waitForRawMode());
      run.type("j");
      ASSERT_TRUE(run.waitFor([&](const Screen& s) { return showsAlone(s, block); }))
          << run.describe();

      run.sendSignal(SIGTSTP);
      ASSERT_TRUE(run.waitForStopped(true)) << run.describe();
      EXPECT_TRUE(run.waitFor([](const Screen& s) { return s.cursorVisible(); })) << run.describe();
      EXPECT_TRUE(sameMode(run.initialMode(), run.currentMode()));
      EXPECT_EQ(std::vector<std::string>{}, run.screen().lines()) << run.describe();
      EXPECT_EQ(0, run.screen().cursorRow());
      EXPECT_EQ(0, run.screen().cursorCol());

      if (resizedWhileStopped) run.resize({24, 20}, Rewrap::kNone);
      run.sendSignal(SIGCONT);
      ASSERT_TRUE(run.waitForStopped(false));
      ASSERT_TRUE(run.waitForRawMode());
      EXPECT_TRUE(run.waitFor([&](const Screen& s) {
        return showsAlone(s, block) && !s.cursorVisible();
      })) << run.describe();
      EXPECT_EQ(block, run.screen().lines()) << run.describe();  // one copy, nothing left over

      run.type(candidates.size() == 1 ? "\x7fy\r" : "\r");
      ExitStatus status = run.waitExit();
      EXPECT_TRUE(status.exitedWith(0)) << status << "\n" << run.describe();
      const std::string finalLine =
          candidates.size() == 1 ? question(candidates[0]) + ": y\u2588" : "v " + candidates[1];
      EXPECT_EQ((std::vector<std::string>{finalLine, kCentralWritten, kPurchasesWritten}),
                run.screen().lines())
          << run.describe();
      EXPECT_TRUE(terminalLeftClean(run));
    }
  }
}

}  // namespace
}  // namespace rxsplit::e2e
