// The swap on Windows: whatever waits beside the outputs stays hidden when
// the run stops dead after any call of the swap, through links or through
// renames; every state a stop inside a call can leave is given back shown;
// a file another program opens meanwhile is said to be in use; a child
// process stopped by Ctrl-C ends as stopped with one whole set.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "books/cleanuplist.h"
#include "books/leftovers.h"
#include "books/outputset.h"
#include "books/swap.h"
#include "books/swapjournal.h"
#include "books/swapprimitives.h"
#include "output/outputnames.h"
#include "port/windowsapi.h"
#include "process/signals.h"
#include "testing/childprocess_windows.h"
#include "testing/scratchdir.h"
#include "testing/swapfixture.h"
#include "testing/workingfiles.h"

namespace rxsplit {
namespace {

using namespace swapfixture;

constexpr const char* kPlanVariable = "RXSPLIT_TEST_CTRL_C";
constexpr const char* kChild = "OutputSetWindowsChild.DISABLED_StopsByCtrlC";
constexpr DWORD kStopped = 0xC000013A;  // STATUS_CONTROL_C_EXIT
constexpr DWORD kNoStopCame = 3;

/// Whether the file `name` has the hidden attribute, as its handle tells
/// (Wine shows every name beginning with "." as hidden anyway).
bool hiddenOnDisk(const std::string& name) {
  HANDLE file = CreateFileW(fileSystemPath(name).c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, file) << name;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  EXPECT_TRUE(known) << name;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

/// Empties the working folder, whatever the attributes of its files.
void clearFolder() {
  for (const std::string& name : entries(".")) {
    SetFileAttributesW(wideText(name).c_str(), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::remove(name);
  }
}

/// Writes `files`, each with its attributes set, as Explorer leaves them:
/// what is hidden is then told by the attributes alone.
void writeShown(const Files& files) {
  writeAll(files);
  for (const auto& [name, content] : files) {
    SetFileAttributesW(wideText(name).c_str(), FILE_ATTRIBUTE_ARCHIVE);
  }
}

void expectEveryFileShown() {
  for (const auto& [name, content] : folder()) EXPECT_FALSE(hiddenOnDisk(name)) << name;
}

/// The platform's calls, until the `stopAfter`-th: then the run is gone and
/// every later call is refused, as after a kill. `before` (when set) is
/// told of each call that changes a name, with the output's name.
class StoppingCalls final : public SwapCalls {
 public:
  std::size_t stopAfter = SIZE_MAX;
  std::size_t calls = 0;
  std::function<void(const std::string& call, const std::string& name)> before;

  Error writeJournal(const std::string& path, const std::string& bytes) override {
    if (Error err = step("writeJournal", kSwapJournalName)) return err;
    return real_.writeJournal(path, bytes);
  }
  Error readJournal(const std::string& path, OwnFileFacts* facts, std::string* bytes) override {
    if (Error err = step("readJournal", kSwapJournalName)) return err;
    return real_.readJournal(path, facts, bytes);
  }
  Error keepOldAt(const std::string& file, const std::string& backup, const std::string& temporary,
                  const std::string& name) override {
    if (Error err = step("keepOldAt", name)) return err;
    return real_.keepOldAt(file, backup, temporary, name);
  }
  Error placeNew(const std::string& temporary, const std::string& file, const std::string& backup,
                 bool replacing, const std::string& name) override {
    if (Error err = step("placeNew", name)) return err;
    return real_.placeNew(temporary, file, backup, replacing, name);
  }
  Error giveBackOld(const std::string& backup, const std::string& file,
                    const std::string& name) override {
    if (Error err = step("giveBackOld", name)) return err;
    return real_.giveBackOld(backup, file, name);
  }
  void showOutput(const std::string& file) override {
    if (calls < stopAfter) real_.showOutput(file);
  }
  Error removeName(const std::string& path, const std::string& name) override {
    if (Error err = step("removeName", name)) return err;
    return real_.removeName(path, name);
  }
  Error syncFolder(const std::string& folder, const std::string& name) override {
    if (Error err = step("syncFolder", name)) return err;
    return real_.syncFolder(folder, name);
  }
  bool exists(const std::string& path) override { return real_.exists(path); }
  bool sameFile(const std::string& a, const std::string& b) override {
    return real_.sameFile(a, b);
  }
  bool stopWanted() override { return false; }

 private:
  Error step(const std::string& call, const std::string& name) {
    if (calls >= stopAfter) return Error::failure("gone");
    ++calls;
    if (before) before(call, name);
    return {};
  }
  SwapCalls& real_ = platformSwapCalls();
};

/// The old set, shown, and the whole temporaries beside it, hidden as the
/// run makes them.
void prepareFolder() {
  clearFolder();
  writeShown(kOld);
  const SwapSet set = swapSetOfNames();
  for (const JournalEntry& entry : set.folders.front().entries) {
    writeFile(entry.temporary, kNew.at(entry.file));
    SetFileAttributesW(wideText(entry.temporary).c_str(), FILE_ATTRIBUTE_HIDDEN);
  }
}

/// Another program's handles on the old files, letting others read, write
/// and delete (the old files are then moved to their backups, not linked),
/// or none.
class Holders {
 public:
  explicit Holders(bool hold) {
    for (const auto& [name, content] : kOld) {
      if (!hold) continue;
      HANDLE file = CreateFileW(wideText(name).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
      EXPECT_NE(INVALID_HANDLE_VALUE, file) << name;
      handles_.push_back(file);
    }
  }
  ~Holders() {
    for (HANDLE file : handles_) CloseHandle(file);
  }
  Holders(const Holders&) = delete;
  Holders& operator=(const Holders&) = delete;

 private:
  std::vector<HANDLE> handles_;
};

class SwapWindowsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.enter()); }
  bool heldOpen() const { return GetParam(); }
  ScratchDir scratch_;
};

TEST_P(SwapWindowsTest, StoppedAfterAnyCallWhatWaitsIsHiddenAndTheNextRunShowsOneSet) {
  prepareFolder();
  StoppingCalls whole;
  {
    Holders holders(heldOpen());
    SwapProgress progress;
    ASSERT_FALSE(putSetInPlace(whole, swapSetOfNames(), &progress));
  }
  bool someNameMissing = false;
  for (std::size_t stop = 0; stop <= whole.calls; ++stop) {
    SCOPED_TRACE(stop);
    prepareFolder();
    {
      Holders holders(heldOpen());
      StoppingCalls calls;
      calls.stopAfter = stop;
      SwapProgress cut;
      (void)putSetInPlace(calls, swapSetOfNames(), &cut);
    }
    const Files left = folder();
    for (const auto& [name, content] : left) {
      if (name[0] == '.') {
        EXPECT_TRUE(hiddenOnDisk(name)) << name;
      }
    }
    // Linked, no old name is ever without its file; moved, some are.
    for (const auto& [name, content] : kOld) {
      if (!heldOpen()) {
        EXPECT_EQ(1u, left.count(name)) << name;
      }
      if (left.count(name) == 0) someNameMissing = true;
    }
    bool gaveBack = false;
    ASSERT_FALSE(giveBackEarlierRun("", outputFoldersOf(kNames, isOutputName), &gaveBack));
    removeLeftovers("", {isOutputName, {}});
    EXPECT_EQ(stop > 0 && stop < whole.calls - 1, gaveBack);
    EXPECT_EQ(stop < whole.calls - 1 ? kOld : kNew, folder());
    expectEveryFileShown();
  }
  EXPECT_EQ(heldOpen(), someNameMissing);
}

INSTANTIATE_TEST_SUITE_P(LinksOrRenames, SwapWindowsTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Renames" : "Links"; });

TEST(GiveBackWindows, EveryStateAStopInsideACallCanLeaveTurnsIntoTheOldFileShown) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.enter());
  struct Case {
    const char* what;
    Files before;                  // besides the journal
    std::set<std::string> hidden;  // of `before`
    bool linked;   // .CentralSales.csv.rxsplit-bbbbbbbb.tmp is a second name of CentralSales.csv
    bool existed;  // the journal names a backup
    Files after;
  };
  // The journal's one entry: CentralSales.csv, its temporary .CentralSales.csv.rxsplit-tttttttt.tmp
  // and, when it existed, its backup .CentralSales.csv.rxsplit-bbbbbbbb.tmp.
  const Case cases[] = {
      {"old file hidden, its backup not made yet",
       {{"CentralSales.csv", "old"}, {".CentralSales.csv.rxsplit-tttttttt.tmp", "new"}},
       {"CentralSales.csv", ".CentralSales.csv.rxsplit-tttttttt.tmp"},
       false,
       true,
       {{"CentralSales.csv", "old"}}},
      {"old file linked to its backup",
       {{"CentralSales.csv", "old"}, {".CentralSales.csv.rxsplit-tttttttt.tmp", "new"}},
       {"CentralSales.csv", ".CentralSales.csv.rxsplit-tttttttt.tmp"},
       true,
       true,
       {{"CentralSales.csv", "old"}}},
      {"new file in place, not shown yet",
       {{".CentralSales.csv.rxsplit-bbbbbbbb.tmp", "old"}, {"CentralSales.csv", "new"}},
       {".CentralSales.csv.rxsplit-bbbbbbbb.tmp", "CentralSales.csv"},
       false,
       true,
       {{"CentralSales.csv", "old"}}},
      {"old file moved away, the name empty",
       {{".CentralSales.csv.rxsplit-bbbbbbbb.tmp", "old"},
        {".CentralSales.csv.rxsplit-tttttttt.tmp", "new"}},
       {".CentralSales.csv.rxsplit-bbbbbbbb.tmp", ".CentralSales.csv.rxsplit-tttttttt.tmp"},
       false,
       true,
       {{"CentralSales.csv", "old"}}},
      {"a new name, in place, not shown yet",
       {{"CentralSales.csv", "new"}},
       {"CentralSales.csv"},
       false,
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearFolder();
    writeShown(c.before);
    if (c.linked) {
      ASSERT_TRUE(
          CreateHardLinkW(L".CentralSales.csv.rxsplit-bbbbbbbb.tmp", L"CentralSales.csv", nullptr));
    }
    for (const std::string& name : c.hidden) {
      ASSERT_TRUE(SetFileAttributesW(wideText(name).c_str(), FILE_ATTRIBUTE_HIDDEN));
    }
    writeFile(kSwapJournalName,
              journalText({kMark,
                           std::nullopt,
                           {},
                           {{"CentralSales.csv", ".CentralSales.csv.rxsplit-tttttttt.tmp",
                             c.existed ? ".CentralSales.csv.rxsplit-bbbbbbbb.tmp" : ""}}}));
    bool gaveBack = false;
    ASSERT_FALSE(giveBackEarlierRun("", outputFoldersOf(kNames, isOutputName), &gaveBack));
    EXPECT_TRUE(gaveBack);
    EXPECT_EQ(c.after, folder());
    expectEveryFileShown();
  }
}

/// Another program opens `name` for reading, without letting others
/// delete it, as a spreadsheet may.
HANDLE openAsASpreadsheet(const std::string& name) {
  return CreateFileW(wideText(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(InUseWindows, AFileOpenedBeforeItsBackupNameIsMadeIsSaidToBeInUse) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.enter());
  writeShown(kOld);
  Error failure;
  HANDLE holder = INVALID_HANDLE_VALUE;
  {
    OutputSet set;
    ASSERT_FALSE(writeNewSet(&set));
    holder = openAsASpreadsheet("CentralSales.csv");
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    failure = set.putInPlace();
  }
  CloseHandle(holder);
  EXPECT_EQ(windowsError("rename", "CentralSales.csv", ERROR_SHARING_VIOLATION).message(),
            failure.message());
  EXPECT_EQ(kOld, folder());
  expectEveryFileShown();
}

TEST(InUseWindows, AFileOpenedBetweenItsBackupLinkAndTheRenameIsSaidToBeInUse) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.enter());
  prepareFolder();
  HANDLE holder = INVALID_HANDLE_VALUE;
  StoppingCalls calls;
  calls.before = [&](const std::string& call, const std::string& name) {
    if (call == "placeNew" && name == "CentralSales.csv") {
      holder = openAsASpreadsheet("CentralSales.csv");
    }
  };
  SwapProgress progress;
  const Error failure = putSetInPlace(calls, swapSetOfNames(), &progress);
  // The system says "access denied" for a rename over a file held open.
  EXPECT_EQ(windowsError("rename", "CentralSales.csv", ERROR_SHARING_VIOLATION).message(),
            failure.message());
  std::vector<KeptBoth> keptBoth;
  EXPECT_FALSE(giveBackSet(platformSwapCalls(), swapSetOfNames(), progress, &keptBoth));
  EXPECT_TRUE(keptBoth.empty());
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  CloseHandle(holder);
  // The old file's second name could not go while the other program held
  // it; the next run's sweep takes it, once the file is closed.
  removeLeftovers("", {isOutputName, {}});
  EXPECT_EQ(kOld, folder());
  expectEveryFileShown();
}

// The child's side: Ctrl-C pressed while the temporaries are made
// ("prepare"), while the files are written, seen when the swap begins
// ("write"), or once the set stands ("stands"), as the run holds the
// signals then.
TEST(OutputSetWindowsChild, DISABLED_StopsByCtrlC) {
  const char* plan = std::getenv(kPlanVariable);
  ASSERT_NE(nullptr, plan);
  const std::string when = plan;
  CleanupOnFatalSignals onStop(removeUnfinishedOutput);
  OutputSet set;
  if (when == "prepare") {
    FatalSignalsHeld held;
    ASSERT_TRUE(pressCtrlC());
    ASSERT_FALSE(writeNewSet(&set));
  } else if (when == "write") {
    ASSERT_FALSE(writeNewSet(&set));
    FatalSignalsHeld held;
    ASSERT_TRUE(pressCtrlC());
    EXPECT_EQ("stopped by a signal", set.putInPlace().message());
  } else {
    ASSERT_FALSE(writeNewSet(&set));
    ASSERT_FALSE(set.putInPlace());
    ASSERT_TRUE(pressCtrlC());
    set.removeOldFiles();
  }
  TerminateProcess(GetCurrentProcess(), kNoStopCame);
}

TEST(OutputSetWindows, CtrlCEndsAsStoppedWithOneWholeSetShownAndNothingLeft) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.enter());
  struct Case {
    const char* plan;
    bool done;  // the new set stands
  };
  const Case cases[] = {{"prepare", false}, {"write", false}, {"stands", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    clearFolder();
    writeShown(kOld);
    ASSERT_EQ(kStopped, runThisProgramOn(kChild, {{kPlanVariable, c.plan}}, true));
    // The run gave back or cleared every file itself: no journal, no
    // temporary, no old file kept.
    EXPECT_EQ(c.done ? kNew : kOld, folder());
    expectEveryFileShown();
  }
}

}  // namespace
}  // namespace rxsplit
