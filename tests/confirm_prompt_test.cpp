// The confirmation prompt for a folder holding a single candidate report.

#include <gtest/gtest.h>
#include <termios.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "terminal_run.h"
#include "testing/scratchdir.h"

namespace rxsplit::e2e {
namespace {

const Style kPlain{};
const Style kBold{true, false, false, 0};
const Style kFaint{false, true, false, 0};
const Style kBoldBlue{true, false, false, 34};
const Style kBoldRed{true, false, false, 31};

/// Starts rxsplit in `dir` and waits until the confirmation prompt for `name` reads keys.
::testing::AssertionResult promptShown(TerminalRun& run, const std::string& name) {
  if (!run.waitForRawMode() || !run.waitForLine(confirmLine(name))) {
    return ::testing::AssertionFailure() << "no confirmation prompt\n" << run.describe();
  }
  return ::testing::AssertionSuccess();
}

TEST(ConfirmPromptTest, AsksAboutTheOnlyCandidate) {
  ScratchDir dir;
  dir.write("March.csv", kMarchReport);
  dir.write("notes.txt", "not a report\n");
  TerminalRun run(dir.path());
  ASSERT_TRUE(promptShown(run, "March.csv"));

  const Screen& screen = run.screen();
  EXPECT_EQ(std::vector<std::string>{confirmLine("March.csv")}, screen.lines()) << run.describe();
  EXPECT_EQ("{bold blue:?} {bold:" + question("March.csv") + "}? {faint:[y/N]} \u2588",
            screen.styledRow(0));
  EXPECT_TRUE(hasStyle(screen, 0, "?", kBoldBlue));
  EXPECT_TRUE(hasStyle(screen, 0, "\u2588", kPlain));
  // Between redraws the cursor rests below the block, hidden.
  EXPECT_EQ(1, screen.cursorRow());
  EXPECT_EQ(0, screen.cursorCol());
  EXPECT_FALSE(screen.cursorVisible());
  const std::string& out = run.output();
  EXPECT_LT(out.find("\x1b[?25l"), out.find("One file found")) << escaped(out);
  EXPECT_NE(std::string::npos, out.find("\x1b[1m" + question("March.csv") + "\x1b[0m"))
      << escaped(out);
  EXPECT_NE(std::string::npos, out.find("\x1b[2m[y/N]\x1b[0m")) << escaped(out);
  EXPECT_TRUE(out.find("\x1b[34m\x1b[1m?\x1b[0m") != std::string::npos ||
              out.find("\x1b[1m\x1b[34m?\x1b[0m") != std::string::npos)
      << escaped(out);

  // Raw mode while the prompt reads: no echo, no line buffering, Ctrl-C is a key.
  std::optional<termios> mode = run.currentMode();
  ASSERT_TRUE(mode);
  EXPECT_EQ(0u, mode->c_lflag & (ICANON | ECHO | ISIG));

  run.type("\x03");
  EXPECT_TRUE(run.waitExit().exitedWith(1));
  EXPECT_EQ("^C", fatalMessage(run.errors()));
}

TEST(ConfirmPromptTest, ProceedsOnASingleY) {
  struct Case {
    const char* keys;
    const char* shown;  // the answer on the final line
  };
  const Case cases[] = {
      {"y\r", "y\u2588"},
      {"Y\r", "Y\u2588"},
      {"y\n", "y\u2588"},
      {"x\x1b[Dy\x1b[C\x7f\r", "y\u2588"},    // arrows move the answer cursor
      {"n\by\r", "y\u2588"},                  // Backspace as 0x08
      {"\xc3\xa9\x7fy\r", "y\u2588"},         // one Backspace removes a whole UTF-8 character
      {"\x1b[3~\x1bOP\x1b[Hy\r", "y\u2588"},  // Delete, F1 and Home insert nothing
      {"Y\x1bOD\x1bOC\r", "Y\u2588"},
      {"y\x1b[D\r", "\u2588"},  // the cursor mark stands on the y
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(escaped(c.keys));
    ScratchDir dir;
    dir.write("March.csv", kMarchReport);
    TerminalRun run(dir.path());
    ASSERT_TRUE(promptShown(run, "March.csv"));
    run.type(c.keys);
    ExitStatus status = run.waitExit();
    EXPECT_TRUE(status.exitedWith(0)) << status << "\n" << run.describe();
    std::string finalLine = question("March.csv") + ": " + c.shown;
    EXPECT_EQ((std::vector<std::string>{finalLine, kCentralWritten, kPurchasesWritten}),
              run.screen().lines())
        << run.describe();
    EXPECT_TRUE(hasStyle(run.screen(), 0, question("March.csv"), kFaint));
    EXPECT_TRUE(hasStyle(run.screen(), 0, ":", kFaint));
    EXPECT_EQ("", run.errors());
    EXPECT_TRUE(terminalLeftClean(run));
  }
}

TEST(ConfirmPromptTest, EndsTheRunWithNothingWrittenOnAnyOtherAnswerCtrlCOrCtrlD) {
  struct Case {
    const char* keys;
    const char* message;  // the fatal line's, after the time
    std::vector<std::string> screen;
  };
  // Declined, the error is empty (the fatal line ends with the blank after the
  // time) and the prompt stays, marked x; left with Ctrl-C or Ctrl-D, one empty
  // line stands where the block was.
  const std::vector<std::string> declined{"x " + question("March.csv") + ":"};
  const Case cases[] = {
      {"\r", "", declined},   {"\n", "", declined},      {"n\r", "", declined},
      {"N\r", "", declined},  {"yes\r", "", declined},   {" y\r", "", declined},
      {"yy\r", "", declined}, {"y\x7f\r", "", declined}, {"Y\x1b[Dn\r", "", declined},
      {"\x03", "^C", {}},     {"ab\x03", "^C", {}},      {"\x04", "^D", {}},
      {"y\x04", "^D", {}},    {"y\x04\r", "^D", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(escaped(c.keys));
    ScratchDir dir;
    dir.write("March.csv", kMarchReport);
    TerminalRun run(dir.path());
    ASSERT_TRUE(promptShown(run, "March.csv"));
    run.type(c.keys);
    ExitStatus status = run.waitExit();
    EXPECT_TRUE(status.exitedWith(1)) << status;
    EXPECT_EQ(c.message, fatalMessage(run.errors())) << escaped(run.errors());
    EXPECT_EQ(c.screen, run.screen().lines()) << run.describe();
    if (!c.screen.empty()) {
      EXPECT_TRUE(hasStyle(run.screen(), 0, "x", kBoldRed));
      EXPECT_TRUE(hasStyle(run.screen(), 0, question("March.csv") + ":", kBold));
    }
    EXPECT_EQ(1, run.screen().cursorRow());
    EXPECT_EQ(0, run.screen().cursorCol());
    EXPECT_TRUE(terminalLeftClean(run));
    EXPECT_EQ((std::map<std::string, std::string>{{"March.csv", kMarchReport}}), dir.snapshot());
  }
}

TEST(ConfirmPromptTest, EditsTheAnswerInPlace) {
  struct Step {
    const char* keys;
    const char* shown;  // the answer with its cursor mark
  };
  const Step steps[] = {
      {"ab", "ab\u2588"},
      {"\x1b[D", "a\u2588"},
      {"x", "ax\u2588"},  // the answer is axb, the mark stands on the b
      {"\x1bOD", "a\u2588b"},
      {"\x1bOD", "\u2588xb"},
      {"\x1b[D", "\u2588xb"},  // not before the start
      {"\x7f", "\u2588xb"},    // nothing to delete at the start
      {"\x1b[C", "a\u2588b"},
      {"\x7f", "\u2588b"},
      {"\xc3\xa9", "\xc3\xa9\u2588b"},
      {"\x1b[C\x1b[C\x1b[C", "\xc3\xa9xb\u2588"},  // a burst of keys, not past the end
      {"\x7f", "\xc3\xa9x\u2588"},
      {"\x7f", "\xc3\xa9\u2588"},
      {"\x7f", "\u2588"},
  };
  ScratchDir dir;
  dir.write("March.csv", kMarchReport);
  TerminalRun run(dir.path());
  ASSERT_TRUE(promptShown(run, "March.csv"));
  for (const Step& step : steps) {
    SCOPED_TRACE(escaped(step.keys));
    run.type(step.keys);
    std::vector<std::string> expected{confirmLine("March.csv", step.shown)};
    ASSERT_TRUE(run.waitFor([&](const Screen& s) { return s.lines() == expected; }))
        << run.describe();
  }
  // An arrow key whose bytes arrive in two reads is still one key.
  run.type("ab\x1b");
  ASSERT_TRUE(run.waitForKeysRead()) << run.describe();
  run.type("[D");
  std::vector<std::string> expected{confirmLine("March.csv", "a\u2588")};
  EXPECT_TRUE(run.waitFor([&](const Screen& s) { return s.lines() == expected; }))
      << run.describe();

  run.type("\x04");
  EXPECT_TRUE(run.waitExit().exitedWith(1));
  EXPECT_EQ("^D", fatalMessage(run.errors()));
}

TEST(ConfirmPromptTest, RedrawsInPlaceOnANarrowTerminal) {
  const std::string name = "dispensing-report-for-march-2020-central-fill.csv";
  ScratchDir dir;
  dir.write(name, kMarchReport);
  TerminalRun run(dir.path(), {.size = {24, 20}, .controllingTerminal = true});
  ASSERT_TRUE(promptShown(run, name));
  // Each key redraws the block, which wraps over six rows; no stale copy may remain.
  const std::pair<const char*, const char*> steps[] = {
      {"n", "n\u2588"},       {"o", "no\u2588"},    {"\x1b[D", "n\u2588"},
      {"\x1b[C", "no\u2588"}, {"\x7f", "n\u2588"},  {"\x7f", "\u2588"},
      {"k", "k\u2588"},       {"\x1b[D", "\u2588"}, {"x", "x\u2588"},
  };
  for (const auto& [keys, shown] : steps) {
    SCOPED_TRACE(escaped(keys));
    run.type(keys);
    std::vector<std::string> expected{confirmLine(name, shown)};
    ASSERT_TRUE(run.waitFor([&](const Screen& s) { return s.lines() == expected; }))
        << run.describe();
  }
  EXPECT_TRUE(run.screen().scrollback().empty()) << run.describe();

  run.type("\r");
  EXPECT_TRUE(run.waitExit().exitedWith(1));
  std::string finalLine = "x " + question(name) + ":";
  EXPECT_EQ(std::vector<std::string>{finalLine}, run.screen().lines()) << run.describe();
  // The final line takes six rows; the next output starts on the seventh, at its first column.
  EXPECT_EQ(6, run.screen().cursorRow()) << run.describe();
  EXPECT_EQ(0, run.screen().cursorCol());
  EXPECT_TRUE(terminalLeftClean(run));
}

// At 40 columns the line is 120 columns wide but takes four rows: an
// ideograph that does not fit in the last column starts the next row.
TEST(ConfirmPromptTest, RedrawsInPlaceWhenAWideCharacterMeetsTheMargin) {
  std::string name = "a";
  for (int i = 0; i < 25; ++i) name += "\u4e2d";
  name += ".csv";
  ScratchDir dir;
  dir.write(name, kMarchReport);
  TerminalRun run(dir.path(), {.size = {24, 40}, .controllingTerminal = true});
  ASSERT_TRUE(promptShown(run, name));
  EXPECT_EQ(4, run.screen().cursorRow()) << run.describe();
  const std::pair<const char*, const char*> steps[] = {
      {"x", "x\u2588"},
      {"\x7f", "\u2588"},
      {"\u4e2d", "\u4e2d\u2588"},
      {"\x1b[D", "\u2588"},
  };
  for (const auto& [keys, shown] : steps) {
    SCOPED_TRACE(escaped(keys));
    run.type(keys);
    std::vector<std::string> expected{confirmLine(name, shown)};
    ASSERT_TRUE(run.waitFor([&](const Screen& s) { return s.lines() == expected; }))
        << run.describe();
  }
  run.type("\x03");
  EXPECT_TRUE(run.waitExit().exitedWith(1));
  EXPECT_EQ(std::vector<std::string>{}, run.screen().lines()) << run.describe();
  EXPECT_EQ(1, run.screen().cursorRow());
  EXPECT_TRUE(terminalLeftClean(run));
}

// Pasted text comes in a few reads of many keys each. Redrawing the whole
// answer after every key would write some 130 MB for this paste and take
// seconds; the keys of a read are applied before one frame is drawn.
TEST(ConfirmPromptTest, TakesALongPasteAtOnce) {
  ScratchDir dir;
  dir.write("March.csv", kMarchReport);
  TerminalRun run(dir.path(), {.size = {100, 200}, .controllingTerminal = true});
  ASSERT_TRUE(promptShown(run, "March.csv"));
  const std::string paste(16000, 'a');
  run.type(paste);
  std::vector<std::string> expected{confirmLine("March.csv", paste + "\u2588")};
  ASSERT_TRUE(run.waitFor([&](const Screen& s) { return s.lines() == expected; }))
      << run.screen().dump();
  EXPECT_LT(run.output().size(), 4'000'000u);

  run.type("\r");
  ExitStatus status = run.waitExit();
  EXPECT_TRUE(status.exitedWith(1)) << status;
  // CPU time, not the clock, which a busy machine stretches.
  EXPECT_LT(status.cpuSeconds, 1.0) << "a frame per key";
  EXPECT_EQ(std::vector<std::string>{"x " + question("March.csv") + ":"}, run.screen().lines())
      << run.screen().dump();
  EXPECT_TRUE(terminalLeftClean(run));
}

TEST(ConfirmPromptTest, ShowsControlBytesInTheNameHarmlessly) {
  struct Case {
    std::string name;
    std::string before;  // the visible text before the control bytes
    std::string after;   // and after them
    std::string danger;  // what must not reach the terminal
  };
  const Case cases[] = {
      {"esc\x1b[2Jclear.csv", "esc", "clear.csv", "\x1b[2J"},
      {"osc\x1b]0;owned\x07.csv", "osc", ".csv", "\x1b]"},
      {"two\nlines.csv", "two", "lines.csv", "two\n"},
      {"cr\rback.csv", "cr", "back.csv", "cr\r"},
      {"bell\x07\x08.csv", "bell", ".csv", "bell\x07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(escaped(c.name));
    ScratchDir dir;
    dir.write(c.name, kMarchReport);
    TerminalRun run(dir.path());
    ASSERT_TRUE(run.waitForRawMode());
    std::string start = "? One file found, Would you like to process this file?  " + c.before;
    std::string end = c.after + "? [y/N] \u2588";
    auto shown = [&](const Screen& s) {
      std::vector<std::string> lines = s.lines();
      return lines.size() == 1 && lines[0].starts_with(start) && lines[0].ends_with(end);
    };
    EXPECT_TRUE(run.waitFor(shown)) << run.describe();
    EXPECT_EQ(std::string::npos, run.output().find(c.danger)) << escaped(run.output());
    EXPECT_EQ(std::vector<std::string>{}, run.screen().unknownSequences());

    // The name itself is unchanged: the report is opened under it.
    run.type("y\r");
    ExitStatus status = run.waitExit();
    EXPECT_TRUE(status.exitedWith(0)) << status << "\n" << run.describe();
    EXPECT_EQ(std::string::npos, run.output().find(c.danger)) << escaped(run.output());
    EXPECT_EQ(std::vector<std::string>{}, run.screen().unknownSequences());
    EXPECT_TRUE(terminalLeftClean(run));
  }
}

}  // namespace
}  // namespace rxsplit::e2e
