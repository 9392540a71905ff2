// The output set's swap on Windows: a child process that ends itself at
// each step of the swap, between the two renames of a file too, with and
// without hard links, and the next run that gives the old set back.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "files/leftovers.h"
#include "files/outputfile.h"
#include "files/outputset.h"
#include "files/replaceable_windows.h"
#include "port/windowsapi.h"
#include "testing/scratchdir.h"
#include "testing/swapfixture.h"
#include "testing/workingfiles.h"

namespace rxsplit {
namespace {

using namespace swapfixture;

// Where the child ends itself: "step K" before step K of the set, "between
// K" between the two renames of the K-th file replaced; "links" or "no links".
constexpr const char* kStopVariable = "RXSPLIT_TEST_STOP";
constexpr const char* kLinksVariable = "RXSPLIT_TEST_LINKS";

/// Ends the process at once, as a kill or a power cut would: no destructor,
/// no handler, no clean-up.
[[noreturn]] void endNow() {
  TerminateProcess(GetCurrentProcess(), 0);
  ExitProcess(1);
}

std::size_t gBetweenLeft = 0;

void countDownBetweenRenames() {
  if (--gBetweenLeft == 0) endNow();
}

// The child's side, run by the test below in a process of its own.
TEST(OutputSetWindowsChild, DISABLED_SwapsUntilItsStop) {
  const char* stop = std::getenv(kStopVariable);
  const char* links = std::getenv(kLinksVariable);
  ASSERT_NE(nullptr, stop);
  ASSERT_NE(nullptr, links);
  const std::string plan = stop;
  const std::size_t at = std::stoul(plan.substr(plan.find(' ') + 1));
  const bool between = plan.rfind("between", 0) == 0;
  gBetweenLeft = at;
  actAsWithoutHardLinks(std::string(links) == "no links",
                        between ? countDownBetweenRenames : nullptr);
  OutputSet set;
  set.setTestSeams({[&](std::size_t step) {
                      if (!between && step == at) endNow();
                      return Error();
                    },
                    false});
  ASSERT_FALSE(writeNewSet(&set));
  ASSERT_FALSE(set.putInPlace());
  endNow();  // past every step: the set stands, its old files not yet removed
}

/// Runs this test program again on the child's test, in the working
/// folder, with `stop` and `links` in its environment; its exit code.
DWORD runChild(const std::string& stop, const std::string& links) {
  wchar_t program[32768];
  const DWORD length = GetModuleFileNameW(nullptr, program, 32768);
  EXPECT_GT(length, 0u);
  std::wstring commandLine = L"\"" + std::wstring(program, length) +
                             L"\" --gtest_also_run_disabled_tests "
                             L"--gtest_filter=OutputSetWindowsChild.DISABLED_SwapsUntilItsStop";
  SetEnvironmentVariableW(wideText(kStopVariable).c_str(), wideText(stop).c_str());
  SetEnvironmentVariableW(wideText(kLinksVariable).c_str(), wideText(links).c_str());
  // The child's report would only repeat this test's.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE nothing =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherited, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nothing;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process);
  CloseHandle(nothing);
  SetEnvironmentVariableW(wideText(kStopVariable).c_str(), nullptr);
  SetEnvironmentVariableW(wideText(kLinksVariable).c_str(), nullptr);
  EXPECT_TRUE(started);
  if (!started) return 99;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 99;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

class OutputSetWindowsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.enter()); }
  bool withHardLinks() const { return GetParam(); }
  ScratchDir scratch_;
};

TEST_P(OutputSetWindowsTest, StoppedAtAnyStepTheNextRunFindsTheOldSetOrTheNewOne) {
  struct Stop {
    std::string plan;
    bool journal;  // a journal is left for the next run
    bool done;     // the child went past every step: the new set stands
  };
  std::vector<Stop> stops = {{"step 0", false, false}};
  for (std::size_t step = 1; step < kSteps; ++step) {
    stops.push_back({"step " + std::to_string(step), true, false});
  }
  stops.push_back({"step " + std::to_string(kSteps), false, true});
  for (std::size_t replaced = 1; replaced <= kOld.size(); ++replaced) {
    stops.push_back({"between " + std::to_string(replaced), true, false});
  }
  for (const auto& [stop, journal, done] : stops) {
    SCOPED_TRACE(stop);
    for (const std::string& name : entries(".")) std::filesystem::remove(name);
    writeAll(kOld);
    ASSERT_EQ(0u, runChild(stop, withHardLinks() ? "links" : "no links"));

    const Files left = folder();
    for (const auto& [name, content] : left) {
      // Whatever waits beside the outputs is hidden.
      if (name[0] == '.') {
        EXPECT_NE(0u, GetFileAttributesW(wideText(name).c_str()) & FILE_ATTRIBUTE_HIDDEN) << name;
      }
    }
    // Where the volume has hard links no name is ever without its file.
    if (withHardLinks()) {
      for (const auto& [name, content] : kOld) EXPECT_EQ(1u, left.count(name)) << name;
    }

    bool gaveBack = false;
    ASSERT_FALSE(giveBackEarlierRun("", &gaveBack));
    removeLeftovers("", kNames);
    EXPECT_EQ(journal, gaveBack);
    EXPECT_EQ(done ? kNew : kOld, folder());
  }
}

INSTANTIATE_TEST_SUITE_P(HardLinksOrNot, OutputSetWindowsTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "HardLinks" : "NoHardLinks"; });

}  // namespace
}  // namespace rxsplit
