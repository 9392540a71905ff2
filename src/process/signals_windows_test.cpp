// A console's Ctrl-C on Windows, held as a fatal signal is on POSIX: a
// child process with a console of its own presses it and tells, through
// files, how far it went.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "process/signals.h"
#include "testing/childprocess_windows.h"
#include "testing/scratchdir.h"
#include "testing/workingfiles.h"

namespace rxsplit {
namespace {

constexpr const char* kPlanVariable = "RXSPLIT_TEST_CTRL_C";
constexpr DWORD kStopped = 0xC000013A;  // STATUS_CONTROL_C_EXIT, as cmd shows a Ctrl-C

// Marks how far the child got: a file named `name`. Safe on the handler's
// thread, as the cleanup must be.
void mark(const wchar_t* name) noexcept {
  HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

void cleanup() noexcept { mark(L"cleaned"); }

// The child's side: "free" presses Ctrl-C with nothing held, "held" within
// a hold, "nested" within a hold inside another.
TEST(SignalsWindowsChild, DISABLED_PressesCtrlC) {
  const char* plan = std::getenv(kPlanVariable);
  ASSERT_NE(nullptr, plan);
  const std::string how = plan;
  CleanupOnFatalSignals onStop(cleanup);
  if (how == "free") {
    ASSERT_TRUE(pressCtrlC());
    Sleep(10000);
  } else {
    FatalSignalsHeld outer;
    if (how == "nested") {
      FatalSignalsHeld inner;
      ASSERT_TRUE(pressCtrlC());
      Sleep(100);  // time for a handler that does not wait to act
      mark(L"inner step done");
    } else {
      ASSERT_TRUE(pressCtrlC());
      Sleep(100);
    }
    mark(L"step done");
  }
  mark(L"went on");
}

TEST(SignalsWindows, CtrlCWaitsForTheStepCleansUpAndEndsAsStopped) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.enter());
  struct Case {
    const char* plan;
    std::set<std::string> marks;
  };
  const Case cases[] = {
      {"free", {"cleaned"}},
      {"held", {"cleaned", "step done"}},
      {"nested", {"cleaned", "inner step done", "step done"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    for (const std::string& name : entries(".")) DeleteFileA(name.c_str());
    EXPECT_EQ(kStopped, runThisProgramOn("SignalsWindowsChild.DISABLED_PressesCtrlC",
                                         {{kPlanVariable, c.plan}}, true));
    EXPECT_EQ(c.marks, entries("."));
  }
}

}  // namespace
}  // namespace rxsplit
