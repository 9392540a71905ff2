/*
 * Runs keepsWindowOpen over a table of console states in which a single row expects true.
 */
#include "process/consolewindow.h"

#include <gtest/gtest.h>

namespace rxsplit {
namespace {

TEST(ConsoleWindowTest, KeptOpenOnlyForAWindowOpenedForTheProgramAlone) {
  struct Case {
    const char* how;
    ConsoleAtEnd console;
    bool kept;
  };
  // Each inner triple is processes, windowShown, streamsAreConsole. The last two rows differ from
  // the first in one flag each, so either flag alone is shown to decide.
  const Case cases[] = {
      {"double-click in the file manager", {1, true, true}, true},
      {"from cmd or PowerShell", {2, true, true}, false},
      {"from a shell started by another program", {3, true, true}, false},
      {"no console at all", {0, false, false}, false},
      {"a console without a window, or with a hidden one", {1, false, true}, false},
      {"its own window, streams redirected by the program that started it",
       {1, true, false},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    EXPECT_EQ(c.kept, keepsWindowOpen(c.console));
  }
}

}  // namespace
}  // namespace rxsplit
