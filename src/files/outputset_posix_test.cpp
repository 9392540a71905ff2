// The output set's swap on POSIX: stopped after each step by a child that
// ends itself, with and without the exchange of two names, a failing rename,
// a signal that lands in the swap, and the next run that gives back.

#include "files/outputset.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "files/leftovers.h"
#include "files/outputfile.h"
#include "files/swapjournal.h"
#include "process/signals.h"
#include "testing/scratchdir.h"
#include "testing/swapfixture.h"
#include "testing/workingfiles.h"

namespace rxsplit {
namespace {

using namespace swapfixture;

/// What the next run does before it writes: gives back, clears leftovers.
bool nextRunGivesBack() {
  bool gaveBack = false;
  // An Error tests true when it holds a failure, so EXPECT_FALSE asks for success. Giving back
  // comes before the clearing: after an exchange the old content waits under a hidden temporary
  // name, and clearing first could take it.
  EXPECT_FALSE(giveBackEarlierRun("", &gaveBack));
  removeLeftovers("", kNames);
  return gaveBack;
}

// The parameter goes into startWithBackups, so each test below runs once exchanging names and once
// by way of backup names.
class OutputSetSwapTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.enter()); }
  bool withBackups() const { return GetParam(); }
  ScratchDir scratch_;
};

TEST_P(OutputSetSwapTest, StoppedAfterAnyStepTheNextRunFindsTheOldSetOrTheNewOne) {
  // The last pass, stopAt equal to kSteps, matches no step: the child goes through the whole swap
  // and the new set must stand.
  for (std::size_t stopAt = 0; stopAt <= kSteps; ++stopAt) {
    SCOPED_TRACE(stopAt);
    // All passes share one scratch folder, so hidden files and a journal from the pass before must
    // go too, or they would be taken for this one's.
    for (const std::string& name : entries(".")) std::filesystem::remove(name);
    writeAll(kOld);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      OutputSet set;
      set.setTestSeams({[&](std::size_t step) {
                          // _exit runs no destructor, so neither the set nor the scratch folder
                          // cleans up and the files stay as a crash would leave them.
                          if (step == stopAt) ::_exit(0);
                          return Error();
                        },
                        withBackups()});
      // Code 2 tells a failed preparation or swap from a planned stop, which ends with 0 like the
      // full run.
      if (writeNewSet(&set) || set.putInPlace()) ::_exit(2);
      ::_exit(0);  // past every step: the set stands, its old files not yet removed
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Stopped before the journals: nothing was renamed.
    EXPECT_EQ(stopAt > 0 && stopAt < kSteps, nextRunGivesBack());
    // In the last pass the old files are still waiting under hidden names when the child ends;
    // equality with kNew holds only because the next run has cleared them.
    EXPECT_EQ(stopAt < kSteps ? kOld : kNew, folder());
  }
}

TEST_P(OutputSetSwapTest, AFailingRenameGivesEveryOldFileBackAndDeletesNothing) {
  // With failing = 1 the file vanishes at step 2, when file 0 is already in place and has to be
  // given back; failing = 0 covers a failure with nothing placed yet.
  for (std::size_t failing = 0; failing < kNames.size(); ++failing) {
    SCOPED_TRACE(failing);
    for (const std::string& name : entries(".")) std::filesystem::remove(name);
    writeAll(kOld);
    OutputSet set;
    set.setTestSeams({[&](std::size_t step) {
                        // The temporary of the file to come vanishes: its rename fails.
                        if (step != 1 + failing) return Error();
                        for (const std::string& name : entries(".")) {
                          // The name alone is not enough, since an old content may wait under a
                          // name of the same form. Asking for the new content makes sure that only
                          // the temporary goes.
                          if (name.rfind("." + kNames[failing] + ".", 0) == 0 &&
                              readFile(name) == kNew.at(kNames[failing])) {
                            std::filesystem::remove(name);
                          }
                        }
                        // The hook reports success, so the error checked below comes from the
                        // swap's own rename.
                        return Error();
                      },
                      withBackups()});
    ASSERT_FALSE(writeNewSet(&set));
    Error err = set.putInPlace();
    ASSERT_TRUE(err);
    EXPECT_EQ("rename " + kNames[failing] + ": No such file or directory", err.message());
    EXPECT_EQ(kOld, folder());
  }
}

TEST_P(OutputSetSwapTest, AFailureBeforeTheJournalsGoGivesTheOldSetBack) {
  writeAll(kOld);
  OutputSet set;
  set.setTestSeams({[](std::size_t step) {
                      // At this step every file is in place but the journals still stand, so the
                      // whole set has to be undone.
                      return step == kSteps - 1 ? Error::failure("sync .: Input/output error")
                                                : Error();
                    },
                    withBackups()});
  ASSERT_FALSE(writeNewSet(&set));
  EXPECT_EQ("sync .: Input/output error", set.putInPlace().message());
  EXPECT_EQ(kOld, folder());
}

TEST_P(OutputSetSwapTest, WhenGivingBackFailsTooTheJournalStaysForTheNextRun) {
  writeAll(kOld);
  OutputSet set;
  set.setTestSeams({[](std::size_t step) {
                      if (step != kSteps - 1) return Error();
                      // The old CentralSales.csv, kept under a hidden name, goes.
                      for (const std::string& name : entries(".")) {
                        // The prefix fits both ways of swapping: the old content is under the
                        // temporary's name after an exchange and under the backup's name
                        // otherwise.
                        if (name.rfind(".CentralSales.csv.", 0) == 0 &&
                            readFile(name) == kOld.at("CentralSales.csv")) {
                          std::filesystem::remove(name);
                        }
                      }
                      return Error::failure("sync .: Input/output error");
                    },
                    withBackups()});
  ASSERT_FALSE(writeNewSet(&set));
  // The first failure stays the one told; the failed giving back only adds its text.
  EXPECT_EQ(std::string("sync .: Input/output error") + OutputSet::kGiveBackLater,
            set.putInPlace().message());
  EXPECT_TRUE(std::filesystem::exists(kSwapJournalName));
  // The file that could not be given back keeps the new content meanwhile;
  // the others have their old one.
  Files expected = kOld;
  expected["CentralSales.csv"] = kNew.at("CentralSales.csv");
  // The journal is compared with itself: it must be there, but its text is not checked here.
  expected[kSwapJournalName] = readFile(kSwapJournalName);
  EXPECT_EQ(expected, folder());
}

TEST_P(OutputSetSwapTest, ASignalThatLandsInTheSwapEndsTheRunWithTheOldSet) {
  // The default action of each of these signals ends the process.
  for (int signal : {SIGTERM, SIGUSR1, SIGALRM, SIGXCPU, SIGRTMIN + 1}) {
    SCOPED_TRACE(signal);
    for (const std::string& name : entries(".")) std::filesystem::remove(name);
    writeAll(kOld);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CleanupOnFatalSignals cleanup(removeUnfinishedOutput);
      OutputSet set;
      set.setTestSeams({[&](std::size_t step) {
                          // Step 2 comes before the second file is placed, so the first one is
                          // already swapped and there is something to undo when the signal takes
                          // effect.
                          if (step == 2) ::kill(::getpid(), signal);
                          return Error();
                        },
                        withBackups()});
      if (writeNewSet(&set)) ::_exit(2);
      (void)set.putInPlace();
      ::_exit(3);  // the signal should have ended the process
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // Ending by the same signal matters: a parent process must see the run as killed, not as an
    // ordinary exit.
    EXPECT_EQ(signal, WTERMSIG(status));
    EXPECT_EQ(kOld, folder());  // no temporary, backup or journal left
  }
}

INSTANTIATE_TEST_SUITE_P(ExchangeOrBackup, OutputSetSwapTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Backup" : "Exchange"; });

TEST(GiveBackEarlierRun, EveryStateAJournalCanMeetTurnsIntoTheOldFile) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.enter());
  struct Case {
    const char* what;
    Files before;  // besides the journal
    bool cutShort;
    Files after;
  };
  // The journal's one entry: out.csv, its temporary .out.csv.tttttt, its
  // backup .out.csv.bbbbbb, and the new file's identity, taken from the
  // entry named "new" below.
  const Case cases[] = {
      {"nothing renamed",
       {{"out.csv", "old"}, {".out.csv.tttttt", "new"}},
       false,
       {{"out.csv", "old"}}},
      {"exchanged", {{"out.csv", "new"}, {".out.csv.tttttt", "old"}}, false, {{"out.csv", "old"}}},
      {"old renamed away",
       {{".out.csv.bbbbbb", "old"}, {".out.csv.tttttt", "new"}},
       false,
       {{"out.csv", "old"}}},
      {"old renamed away, new in place",
       {{".out.csv.bbbbbb", "old"}, {"out.csv", "new"}},
       false,
       {{"out.csv", "old"}}},
      {"given back already", {{"out.csv", "old"}}, false, {{"out.csv", "old"}}},
      {"journal cut short",
       {{"out.csv", "old"}, {".out.csv.tttttt", "new"}},
       true,
       {{"out.csv", "old"}, {".out.csv.tttttt", "new"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : entries(".")) std::filesystem::remove(name);
    writeAll(c.before);
    std::string newFile;
    for (const auto& [name, content] : c.before) {
      if (content == "new") newFile = name;
    }
    // The identity belongs to the file and not to its name, so it is read wherever the new content
    // lies: from out.csv in the "exchanged" case, from .out.csv.tttttt when nothing was renamed.
    // With no new file left it is empty.
    const std::string identity = newFile.empty() ? "" : identityOf(newFile);
    std::string text = journalText({{"out.csv", ".out.csv.tttttt", ".out.csv.bbbbbb", identity}});
    // Losing its last four characters makes the journal incomplete, as if the run had ended while
    // writing it.
    if (c.cutShort) text.resize(text.size() - 4);
    writeFile(kSwapJournalName, text);
    bool gaveBack = false;
    // Called without removeLeftovers, which is why the temporary is still expected after a journal
    // cut short.
    ASSERT_FALSE(giveBackEarlierRun("", &gaveBack));
    // A whole journal counts as giving back even when the old file already has its name.
    EXPECT_EQ(!c.cutShort, gaveBack);
    EXPECT_EQ(c.after, folder());
  }
}

TEST(GiveBackEarlierRun, ANewFileIsRemovedAndNoJournalIsNothing) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.enter());
  // Starts true, so that the check below proves the call sets it to false when there is no
  // journal.
  bool gaveBack = true;
  ASSERT_FALSE(giveBackEarlierRun("", &gaveBack));
  EXPECT_FALSE(gaveBack);
  writeFile("out.csv", "new");
  // The empty backup name marks a file that had no old one, so undoing means removing out.csv.
  writeFile(kSwapJournalName,
            journalText({{"out.csv", ".out.csv.tttttt", "", identityOf("out.csv")}}));
  ASSERT_FALSE(giveBackEarlierRun("", &gaveBack));
  EXPECT_TRUE(gaveBack);
  // An empty folder shows that the journal went along with the new file.
  EXPECT_EQ(Files{}, folder());
}

}  // namespace
}  // namespace rxsplit
