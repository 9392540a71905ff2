// A prompt that ends other than by a key: signals from outside, a terminal
// that goes away, and no terminal at all.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "terminal_run.h"
#include "testing/eventually.h"
#include "testing/scratchdir.h"

namespace rxsplit::e2e {
namespace {

// "At once" is checked by CPU time, which a busy machine does not stretch: a
// prompt that spins on input that has ended uses the CPU until it is killed.
// A run that hangs is one still going when waitExit's patience runs out.

/// A folder whose run shows the confirmation prompt (one candidate) or the selection list (two).
struct Folder {
  const char* prompt;
  std::vector<std::string> names;
};
const Folder kFolders[] = {
    {"confirmation", {"March.csv"}},
    {"selection list", {"March.csv", "April.csv"}},
};

void fill(const ScratchDir& dir, const Folder& folder) {
  for (const std::string& name : folder.names) dir.write(name, kMarchReport);
}

::testing::AssertionResult promptReading(TerminalRun& run, const ScratchDir& dir) {
  std::vector<std::string> candidates = dir.candidates();
  std::vector<std::string> block = candidates.size() == 1
                                       ? std::vector<std::string>{confirmLine(candidates[0])}
                                       : listBlock(candidates, 0, 0);
  if (!run.waitForRawMode() || !run.waitFor([&](const Screen& s) { return s.lines() == block; })) {
    return ::testing::AssertionFailure() << "no prompt\n" << run.describe();
  }
  return ::testing::AssertionSuccess();
}

class SignalAtThePromptTest : public testing::TestWithParam<int> {};

TEST_P(SignalAtThePromptTest, RestoresTheTerminalAndEndsTheRun) {
  const int sig = GetParam();
  for (const Folder& folder : kFolders) {
    SCOPED_TRACE(folder.prompt);
    ScratchDir dir;
    fill(dir, folder);
    std::map<std::string, std::string> before = dir.snapshot();
    TerminalRun run(dir.path());
    ASSERT_TRUE(promptReading(run, dir));
    run.sendSignal(sig);
    ExitStatus status = run.waitExit();
    EXPECT_TRUE(status.endedBySignal(sig)) << status;
    EXPECT_TRUE(terminalLeftClean(run));
    EXPECT_TRUE(run.screen().cursorVisible());
    EXPECT_EQ(before, dir.snapshot());
  }
}

INSTANTIATE_TEST_SUITE_P(InterruptionTest, SignalAtThePromptTest, testing::ValuesIn(kFatalSignals),
                         signalTestName);

// After the answer the report is being read: here a FIFO that the run has
// opened and no one writes. A stop then says that nothing was changed.
class SignalAfterTheAnswerTest : public testing::TestWithParam<int> {};

TEST_P(SignalAfterTheAnswerTest, SaysEveryFileIsAsItWas) {
  const int sig = GetParam();
  ScratchDir dir;
  dir.write("CentralSales.csv", kMarchCentralSales);
  const std::string report = dir.path() + "/March.csv";
  ASSERT_EQ(0, mkfifo(report.c_str(), 0600));
  const std::map<std::string, std::string> before = dir.snapshot();
  TerminalRun run(dir.path());
  ASSERT_TRUE(run.waitForRawMode());
  ASSERT_TRUE(choose(run, dir.candidates(), "March.csv"));
  // Open for writing succeeds once the run has the report open for reading.
  int writer = -1;
  ASSERT_TRUE(eventually(
      [&] {
        writer = open(report.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return writer >= 0;
      },
      kPatience))
      << run.describe();
  if (sig == SIGINT) {
    run.type("\x03");  // Ctrl-C, the terminal back in its own mode
  } else {
    run.sendSignal(sig);
  }
  ExitStatus status = run.waitExit();
  close(writer);
  EXPECT_TRUE(status.endedBySignal(sig)) << status << "\n" << run.describe();
  EXPECT_EQ("the run was stopped; every file is as it was", fatalMessage(run.errors()))
      << escaped(run.errors());
  EXPECT_TRUE(terminalLeftClean(run));
  EXPECT_EQ(before, dir.snapshot());
}

INSTANTIATE_TEST_SUITE_P(InterruptionTest, SignalAfterTheAnswerTest,
                         testing::Values(SIGINT, SIGTERM, SIGHUP), signalTestName);

TEST(InterruptionTest, ATerminalThatGoesAwayIsEndOfInput) {
  for (const Folder& folder : kFolders) {
    SCOPED_TRACE(folder.prompt);
    ScratchDir dir;
    fill(dir, folder);
    std::map<std::string, std::string> before = dir.snapshot();
    // Not the controlling terminal: its end reaches the program only as end of input.
    TerminalRun run(dir.path(), {.size = {}, .controllingTerminal = false});
    ASSERT_TRUE(promptReading(run, dir));
    run.closeTerminal();
    ExitStatus status = run.waitExit();
    EXPECT_TRUE(status.exitedWith(1)) << status;
    EXPECT_LT(status.cpuSeconds, 0.5) << "the prompt spins on a closed terminal";
    EXPECT_EQ("^D", fatalMessage(run.errors())) << escaped(run.errors());
    EXPECT_EQ(before, dir.snapshot());
  }
}

TEST(InterruptionTest, AClosedControllingTerminalEndsTheRunAtOnce) {
  for (const Folder& folder : kFolders) {
    SCOPED_TRACE(folder.prompt);
    ScratchDir dir;
    fill(dir, folder);
    std::map<std::string, std::string> before = dir.snapshot();
    TerminalRun run(dir.path());
    ASSERT_TRUE(promptReading(run, dir));
    run.closeTerminal();
    ExitStatus status = run.waitExit();
    // The hang-up signal and the end of input race; either ends the run.
    bool hungUp = status.endedBySignal(SIGHUP);
    bool endOfInput = status.exitedWith(1) && fatalMessage(run.errors()) == "^D";
    EXPECT_TRUE(hungUp || endOfInput) << status << ", standard error: " << escaped(run.errors());
    EXPECT_LT(status.cpuSeconds, 0.5);
    EXPECT_EQ(before, dir.snapshot());
  }
}

TEST(InterruptionTest, WithoutATerminalThePromptEndsAtOnce) {
  for (const Folder& folder : kFolders) {
    SCOPED_TRACE(folder.prompt);
    ScratchDir dir;
    fill(dir, folder);
    std::map<std::string, std::string> before = dir.snapshot();
    PlainRun run = runWithoutTerminal(dir.path());
    EXPECT_TRUE(run.status.exitedWith(1)) << run.status;
    EXPECT_LT(run.status.cpuSeconds, 0.5);
    EXPECT_EQ("^D", fatalMessage(run.err)) << escaped(run.err);
    EXPECT_EQ(before, dir.snapshot());
  }
}

}  // namespace
}  // namespace rxsplit::e2e
