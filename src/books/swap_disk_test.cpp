// The swap on this machine's own file system: a run that stops dead after
// any call of the swap (every later call refused, nothing given back, as
// after a kill), a call that fails, and the next run's give-back over every
// state a journal can meet.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "books/leftovers.h"
#include "books/outputset.h"
#include "books/swap.h"
#include "books/swapjournal.h"
#include "output/outputnames.h"
#include "testing/scratchdir.h"
#include "testing/swapfixture.h"
#include "testing/workingfiles.h"

namespace rxsplit {
namespace {

using namespace swapfixture;

/// The platform's calls, until the `stopAfter`-th: then the run is gone,
/// every later call is refused; or the `failAt`-th fails alone.
class StoppingCalls final : public SwapCalls {
 public:
  std::size_t stopAfter = SIZE_MAX;
  std::size_t failAt = SIZE_MAX;
  std::size_t calls = 0;

  Error writeJournal(const std::string& path, const std::string& bytes) override {
    if (Error err = step()) return err;
    return real_.writeJournal(path, bytes);
  }
  Error readJournal(const std::string& path, OwnFileFacts* facts, std::string* bytes) override {
    if (Error err = step()) return err;
    return real_.readJournal(path, facts, bytes);
  }
  Error keepOldAt(const std::string& file, const std::string& backup, const std::string& temporary,
                  const std::string& name) override {
    if (Error err = step()) return err;
    return real_.keepOldAt(file, backup, temporary, name);
  }
  Error placeNew(const std::string& temporary, const std::string& file, const std::string& backup,
                 bool replacing, const std::string& name) override {
    if (Error err = step()) return err;
    return real_.placeNew(temporary, file, backup, replacing, name);
  }
  Error giveBackOld(const std::string& backup, const std::string& file,
                    const std::string& name) override {
    if (Error err = step()) return err;
    return real_.giveBackOld(backup, file, name);
  }
  Error removeName(const std::string& path, const std::string& name) override {
    if (Error err = step()) return err;
    return real_.removeName(path, name);
  }
  Error syncFolder(const std::string& folder, const std::string& name) override {
    if (Error err = step()) return err;
    return real_.syncFolder(folder, name);
  }
  void showOutput(const std::string& file) override {
    if (calls < stopAfter) real_.showOutput(file);
  }
  bool exists(const std::string& path) override { return real_.exists(path); }
  bool sameFile(const std::string& a, const std::string& b) override {
    return real_.sameFile(a, b);
  }
  bool stopWanted() override { return false; }

 private:
  Error step() {
    if (calls >= stopAfter) return Error::failure("gone");
    if (++calls == failAt) return Error::failure("sync .: Input/output error");
    return {};
  }
  SwapCalls& real_ = platformSwapCalls();
};

std::string journalWith(const std::vector<JournalEntry>& entries) {
  return journalText({kMark, std::nullopt, {}, entries});
}

/// The old set and the whole temporaries beside it, nothing else.
void prepareFolder() {
  for (const std::string& name : entries(".")) std::filesystem::remove(name);
  for (const auto& [name, content] : kOld) writeFile(name, content);
  const SwapSet set = swapSetOfNames();
  for (const JournalEntry& entry : set.folders.front().entries) {
    writeFile(entry.temporary, kNew.at(entry.file));
  }
}

class SwapOnDiskTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.enter()); }
  ScratchDir scratch_;
};

TEST_F(SwapOnDiskTest, StoppedAfterAnyCallTheNextRunFindsTheOldSetOrTheNewOne) {
  prepareFolder();
  StoppingCalls whole;
  SwapProgress progress;
  ASSERT_FALSE(putSetInPlace(whole, swapSetOfNames(), &progress));
  for (std::size_t stop = 0; stop <= whole.calls; ++stop) {
    SCOPED_TRACE(stop);
    prepareFolder();
    StoppingCalls calls;
    calls.stopAfter = stop;
    SwapProgress cut;
    (void)putSetInPlace(calls, swapSetOfNames(), &cut);
    // Where the file system has hard links no name is ever without its file.
    const Files left = folder();
    for (const auto& [name, content] : kOld) EXPECT_EQ(1u, left.count(name)) << name;
    bool gaveBack = false;
    ASSERT_FALSE(giveBackEarlierRun("", outputFoldersOf({}, isOutputName), &gaveBack));
    removeLeftovers("", {isOutputName, {}});
    // Stopped before the journal, or after its removal: nothing to give back.
    EXPECT_EQ(stop > 0 && stop < whole.calls - 1, gaveBack);
    EXPECT_EQ(stop < whole.calls - 1 ? kOld : kNew, folder());
  }
}

TEST_F(SwapOnDiskTest, AFailingCallGivesEveryOldFileBackAndLeavesNothingBehind) {
  prepareFolder();
  StoppingCalls whole;
  SwapProgress progress;
  ASSERT_FALSE(putSetInPlace(whole, swapSetOfNames(), &progress));
  for (std::size_t failAt = 1; failAt <= whole.calls; ++failAt) {
    SCOPED_TRACE(failAt);
    prepareFolder();
    StoppingCalls calls;
    calls.failAt = failAt;
    SwapProgress failed;
    EXPECT_EQ("sync .: Input/output error",
              putSetInPlace(calls, swapSetOfNames(), &failed).message());
    std::vector<KeptBoth> keptBoth;
    ASSERT_FALSE(giveBackSet(platformSwapCalls(), swapSetOfNames(), failed, &keptBoth));
    EXPECT_TRUE(keptBoth.empty());
    EXPECT_EQ(kOld, folder());
  }
}

TEST_F(SwapOnDiskTest, EveryStateAJournalCanMeetTurnsIntoTheOldFile) {
  struct Case {
    const char* what;
    Files before;  // besides the journal
    bool linked;   // the backup is a hard link of CentralSales.csv
    bool cutShort;
    Files after;
  };
  // The journal's one entry: CentralSales.csv, its temporary and its backup.
  const Case cases[] = {
      {"nothing done",
       {{"CentralSales.csv", "old"}, {".CentralSales.csv.rxsplit-tttttttt.tmp", "new"}},
       false,
       false,
       {{"CentralSales.csv", "old"}}},
      {"linked",
       {{"CentralSales.csv", "old"}, {".CentralSales.csv.rxsplit-tttttttt.tmp", "new"}},
       true,
       false,
       {{"CentralSales.csv", "old"}}},
      {"linked, new in place",
       {{".CentralSales.csv.rxsplit-bbbbbbbb.tmp", "old"}, {"CentralSales.csv", "new"}},
       false,
       false,
       {{"CentralSales.csv", "old"}}},
      {"old renamed away",
       {{".CentralSales.csv.rxsplit-bbbbbbbb.tmp", "old"},
        {".CentralSales.csv.rxsplit-tttttttt.tmp", "new"}},
       false,
       false,
       {{"CentralSales.csv", "old"}}},
      {"given back already",
       {{"CentralSales.csv", "old"}},
       false,
       false,
       {{"CentralSales.csv", "old"}}},
      {"journal cut short",
       {{"CentralSales.csv", "old"}, {".CentralSales.csv.rxsplit-tttttttt.tmp", "new"}},
       false,
       true,
       {{"CentralSales.csv", "old"}, {".CentralSales.csv.rxsplit-tttttttt.tmp", "new"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : entries(".")) std::filesystem::remove(name);
    for (const auto& [name, content] : c.before) writeFile(name, content);
    if (c.linked)
      std::filesystem::create_hard_link("CentralSales.csv",
                                        ".CentralSales.csv.rxsplit-bbbbbbbb.tmp");
    std::string text = journalWith({{"CentralSales.csv", ".CentralSales.csv.rxsplit-tttttttt.tmp",
                                     ".CentralSales.csv.rxsplit-bbbbbbbb.tmp"}});
    if (c.cutShort) text.resize(text.size() - 4);
    writeFile(kSwapJournalName, text);
    bool gaveBack = false;
    ASSERT_FALSE(giveBackEarlierRun("", outputFoldersOf({}, isOutputName), &gaveBack));
    EXPECT_EQ(!c.cutShort, gaveBack);
    EXPECT_EQ(c.after, folder());
  }
}

TEST_F(SwapOnDiskTest, ANewFileIsRemovedAndNoJournalIsNothing) {
  bool gaveBack = true;
  ASSERT_FALSE(giveBackEarlierRun("", outputFoldersOf({}, isOutputName), &gaveBack));
  EXPECT_FALSE(gaveBack);
  writeFile("CentralSales.csv", "new");
  writeFile(kSwapJournalName,
            journalWith({{"CentralSales.csv", ".CentralSales.csv.rxsplit-tttttttt.tmp", ""}}));
  ASSERT_FALSE(giveBackEarlierRun("", outputFoldersOf({}, isOutputName), &gaveBack));
  EXPECT_TRUE(gaveBack);
  EXPECT_EQ(Files{}, folder());
}

TEST_F(SwapOnDiskTest, AFileSavedAtTheNameSinceKeepsBothCopiesAndSaysWhere) {
  writeFile("CentralSales.csv", "saved since");
  writeFile(".CentralSales.csv.rxsplit-bbbbbbbb.tmp", "old");
  writeFile(".CentralSales.csv.rxsplit-tttttttt.tmp", "new");
  writeFile(kSwapJournalName,
            journalWith({{"CentralSales.csv", ".CentralSales.csv.rxsplit-tttttttt.tmp",
                          ".CentralSales.csv.rxsplit-bbbbbbbb.tmp"}}));
  const Files before = folder();
  bool gaveBack = true;
  EXPECT_EQ(
      "an earlier run stopped while putting its files in place, and not every file could be "
      "given back its old content: CentralSales.csv keeps both copies: the old one is at "
      ".CentralSales.csv.rxsplit-bbbbbbbb.tmp",
      giveBackEarlierRun("", outputFoldersOf({}, isOutputName), &gaveBack).message());
  EXPECT_FALSE(gaveBack);
  EXPECT_EQ(before, folder());
}

}  // namespace
}  // namespace rxsplit
