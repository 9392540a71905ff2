// The swap and the give-back run over a file system held in memory that can
// lose power: after any step, every change not yet made durable by a folder
// sync is kept or dropped, in every combination, and the next run's
// recovery must leave the whole old set or the whole new set.

#include "books/swap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "books/journaltrust.h"
#include "books/swapjournal.h"
#include "files/pathparts.h"
#include "output/outputnames.h"

namespace rxsplit {
namespace {

using Files = std::map<std::string, std::string>;

/// A folder tree in memory: names lead to files (numbers), files hold
/// bytes. Every change of a name waits as pending until its folder is
/// synced; a power cut keeps any subset of the pending changes, in their
/// order, that the state allows. The bytes of a file are durable from the
/// start (the set's files are synced before the swap, the journal is
/// written with its data synced).
class PowerCutDisk : public SwapCalls {
 public:
  struct Change {
    enum Kind { kCreate, kRename, kLink, kRemove } kind;
    std::string from;  // kRename, kLink; kCreate, kRemove: the name
    std::string to;
    int file = 0;  // kCreate
  };

  /// After `steps` calls the program is gone: every call fails and changes
  /// nothing. SIZE_MAX: never.
  std::size_t stopAfter = SIZE_MAX;
  /// The call numbered so fails once, with an I/O error, and the run goes on.
  std::size_t failAt = SIZE_MAX;
  /// Whether the file system has hard links (ext4) or not (FAT, exFAT).
  bool links = true;
  std::size_t calls = 0;

  void put(const std::string& name, const std::string& bytes) {
    const int file = ++lastFile_;
    bytes_[file] = bytes;
    live_[name] = file;
    durable_[name] = file;
  }

  /// The names and their bytes as the program sees them now.
  Files files() const { return filesOf(live_); }

  /// The pending changes since the last sync of their folders.
  const std::vector<Change>& pending() const { return pending_; }

  /// The disk after a power cut that kept the pending changes whose bit is
  /// set in `kept`, given back as a disk that has just been mounted.
  PowerCutDisk afterPowerCut(std::uint64_t kept) const {
    PowerCutDisk next;
    next.links = links;
    next.bytes_ = bytes_;
    next.lastFile_ = lastFile_;
    std::map<std::string, int> names = durable_;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      if ((kept >> i & 1) != 0) apply(pending_[i], &names);
    }
    next.live_ = names;
    next.durable_ = names;
    return next;
  }

  Error writeJournal(const std::string& fullPath, const std::string& bytes) override {
    const std::string path = local(fullPath);
    if (Error err = step()) return err;
    const int file = ++lastFile_;
    bytes_[file] = bytes;
    change({Change::kCreate, path, "", file});
    return {};
  }
  Error readJournal(const std::string& path, OwnFileFacts* facts, std::string* bytes) override {
    *facts = OwnFileFacts();
    bytes->clear();
    if (Error err = step()) return err;
    auto entry = live_.find(local(path));
    if (entry == live_.end()) return {};
    *bytes = bytes_.at(entry->second);
    *facts = {true, true, true, bytes->size()};
    return {};
  }
  Error keepOldAt(const std::string& fullFile, const std::string& fullBackup, const std::string&,
                  const std::string& name) override {
    const std::string file = local(fullFile), backup = local(fullBackup);
    if (Error err = step()) return err;
    if (live_.count(file) == 0 || live_.count(backup) != 0) return failure("rename", name);
    change({links ? Change::kLink : Change::kRename, file, backup, 0});
    return {};
  }
  Error placeNew(const std::string& fullTemporary, const std::string& fullFile, const std::string&,
                 bool, const std::string& name) override {
    const std::string temporary = local(fullTemporary), file = local(fullFile);
    if (Error err = step()) return err;
    if (live_.count(temporary) == 0) return failure("rename", name);
    change({Change::kRename, temporary, file, 0});
    return {};
  }
  Error giveBackOld(const std::string& fullBackup, const std::string& fullFile,
                    const std::string& name) override {
    const std::string backup = local(fullBackup), file = local(fullFile);
    if (Error err = step()) return err;
    if (live_.count(backup) == 0) return failure("rename", name);
    change({Change::kRename, backup, file, 0});
    return {};
  }
  Error removeName(const std::string& fullPath, const std::string&) override {
    const std::string path = local(fullPath);
    if (Error err = step()) return err;
    if (live_.count(path) != 0) change({Change::kRemove, path, "", 0});
    return {};
  }
  Error syncFolder(const std::string& fullFolder, const std::string& name) override {
    const std::string folder = local(fullFolder);
    if (Error err = step()) return err;
    (void)name;
    std::vector<Change> rest;
    for (const Change& pending : pending_) {
      if (folderOf(pending.from) == folder) {
        apply(pending, &durable_);
      } else {
        rest.push_back(pending);
      }
    }
    pending_ = std::move(rest);
    return {};
  }
  bool exists(const std::string& path) override { return alive() && live_.count(local(path)) != 0; }
  bool sameFile(const std::string& fullA, const std::string& fullB) override {
    const std::string a = local(fullA), b = local(fullB);
    return alive() && live_.count(a) != 0 && live_.count(b) != 0 && live_.at(a) == live_.at(b);
  }
  // Attributes are not kept here: showing changes no name.
  void showOutput(const std::string&) override {}

  /// The working folder's full path, which the journals name.
  static constexpr std::string_view kWorking = "/w/";

  /// `path` as the disk's names hold it: under the working folder, the
  /// full path of which leads there too.
  static std::string local(const std::string& path) {
    return path.compare(0, kWorking.size(), kWorking) == 0 ? path.substr(kWorking.size()) : path;
  }
  bool stopWanted() override { return false; }

 private:
  bool alive() const { return calls < stopAfter; }

  Error step() {
    if (!alive()) return Error::failure("gone");
    ++calls;
    if (calls == failAt) return Error::failure("injected: Input/output error");
    return {};
  }

  static Error failure(const std::string& operation, const std::string& name) {
    return Error::failure(operation + " " + name + ": No such file or directory");
  }

  void change(const Change& pending) {
    apply(pending, &live_);
    pending_.push_back(pending);
  }

  /// One change on `names`; one that the state does not allow (its file was
  /// dropped by the cut) is not made, as no file system could have made it.
  static void apply(const Change& change, std::map<std::string, int>* names) {
    switch (change.kind) {
      case Change::kCreate:
        (*names)[change.from] = change.file;
        break;
      case Change::kRename:
        if (names->count(change.from) == 0) return;
        (*names)[change.to] = names->at(change.from);
        names->erase(change.from);
        break;
      case Change::kLink:
        if (names->count(change.from) == 0 || names->count(change.to) != 0) return;
        (*names)[change.to] = names->at(change.from);
        break;
      case Change::kRemove:
        names->erase(change.from);
        break;
    }
  }

  Files filesOf(const std::map<std::string, int>& names) const {
    Files files;
    for (const auto& [name, file] : names) files[name] = bytes_.at(file);
    return files;
  }

  std::map<std::string, int> live_;
  std::map<std::string, int> durable_;
  std::map<int, std::string> bytes_;
  std::vector<Change> pending_;
  int lastFile_ = 0;
};

const std::string kMark = ".CentralSales.csv.rxsplit-mmmmmmmm.tmp";

// Two folders: the working one with two files replaced and one new, and
// "sub/" with one of each.
const std::vector<std::string> kOutputs = {"CentralSales.csv", "a-purchases.csv", "b-purchases.csv",
                                           "sub/c-purchases.csv", "sub/d-purchases.csv"};
const Files kOld = {{"CentralSales.csv", "old central"},
                    {"a-purchases.csv", "old a"},
                    {"sub/c-purchases.csv", "old c"}};
const Files kNew = {{"CentralSales.csv", "new central"},
                    {"a-purchases.csv", "new a"},
                    {"b-purchases.csv", "new b"},
                    {"sub/c-purchases.csv", "new c"},
                    {"sub/d-purchases.csv", "new d"}};

SwapSet theSet() {
  SwapSet set{kMark, {{"", "/w/", {}, {}}, {"sub/", "/w/sub/", {}, {}}}};
  for (const std::string& output : kOutputs) {
    SwapFolder& folder = set.folders[folderOf(output).empty() ? 0 : 1];
    const std::string base = baseOf(output);
    folder.entries.push_back({base, "." + base + ".rxsplit-tttttttt.tmp",
                              kOld.count(output) != 0 ? "." + base + ".rxsplit-bbbbbbbb.tmp" : ""});
    folder.names.push_back(base);
  }
  return set;
}

/// A journal of the working folder alone.
std::string journalWith(const std::vector<JournalEntry>& entries) {
  return journalText({kMark, std::nullopt, {}, entries});
}

Error holdNothing(const std::string&) { return {}; }

/// What a journal on the disk may name: the outputs' names and the two
/// folders of the set.
JournalScope scopeOfDisk(const std::string& folder) {
  JournalScope scope{{isOutputName, {}}, nullptr};
  scope.holdsOtherFolder = [folder](const std::string& path) {
    const std::string other = PowerCutDisk::local(path);
    return other != PowerCutDisk::local(folder) && (other.empty() || other == "sub/") &&
           path != other;
  };
  return scope;
}

/// The disk before the swap: the old files and the whole temporaries.
PowerCutDisk diskBeforeTheSwap(bool links) {
  PowerCutDisk disk;
  disk.links = links;
  for (const auto& [name, bytes] : kOld) disk.put(name, bytes);
  const SwapSet set = theSet();
  for (const SwapFolder& folder : set.folders) {
    for (const JournalEntry& entry : folder.entries) {
      disk.put(folder.path + entry.temporary, kNew.at(folder.path + entry.file));
    }
  }
  return disk;
}

/// The outputs' names of `files` and their bytes.
Files outputsOf(const Files& files) {
  Files outputs;
  for (const std::string& output : kOutputs) {
    auto file = files.find(output);
    if (file != files.end()) outputs.insert(*file);
  }
  return outputs;
}

/// What the next run does: recovers every folder; the error of the first
/// that fails.
Error nextRun(PowerCutDisk* disk) {
  const SwapSet set = theSet();
  for (const SwapFolder& folder : set.folders) {
    EarlierRun found = EarlierRun::kNone;
    std::vector<KeptBoth> keptBoth;
    if (Error err = recoverFolder(*disk, folder.path, scopeOfDisk, holdNothing, &found, &keptBoth))
      return err;
    if (!keptBoth.empty()) return Error::failure(keptBothText(keptBoth));
  }
  return {};
}

/// Every subset of `count` changes; past 12, the prefixes and their
/// complements, which still keep each later change without the earlier.
std::vector<std::uint64_t> cuts(std::size_t count) {
  std::vector<std::uint64_t> kept;
  if (count <= 12) {
    for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << count); ++mask) kept.push_back(mask);
    return kept;
  }
  const std::uint64_t all = (std::uint64_t{1} << count) - 1;
  for (std::size_t i = 0; i <= count; ++i) {
    const std::uint64_t prefix = (std::uint64_t{1} << i) - 1;
    kept.push_back(prefix);
    kept.push_back(all & ~prefix);
  }
  return kept;
}

/// After every power cut of `disk`, the next run (when `cutTheNextRun`,
/// itself cut at every step and run again) leaves the whole old set or the
/// whole new set.
void expectEveryCutPutRight(const PowerCutDisk& disk, const std::string& trace,
                            bool cutTheNextRun) {
  for (std::uint64_t kept : cuts(disk.pending().size())) {
    SCOPED_TRACE(trace + ", kept " + std::to_string(kept));
    PowerCutDisk after = disk.afterPowerCut(kept);
    PowerCutDisk probe = after;
    ASSERT_FALSE(nextRun(&probe));
    const Files outputs = outputsOf(probe.files());
    ASSERT_TRUE(outputs == kOld || outputs == kNew) << outputs.size() << " outputs, a mix";
    EXPECT_EQ(0u, probe.files().count(kSwapJournalName));
    EXPECT_EQ(0u, probe.files().count(std::string("sub/") + kSwapJournalName));
    // The next run is cut too, at each of its steps, and the one after it
    // finishes its work, whatever of it reached the disk.
    for (std::size_t stop = 0; cutTheNextRun && stop < probe.calls; ++stop) {
      PowerCutDisk cutShort = after;
      cutShort.stopAfter = stop;
      (void)nextRun(&cutShort);
      for (std::uint64_t keptAgain : {std::uint64_t{0}, ~std::uint64_t{0}}) {
        PowerCutDisk last = cutShort.afterPowerCut(keptAgain);
        ASSERT_FALSE(nextRun(&last)) << "recovery cut after " << stop;
        EXPECT_EQ(outputs, outputsOf(last.files())) << "recovery cut after " << stop;
      }
    }
  }
}

class PowerCutTest : public ::testing::TestWithParam<bool> {
 protected:
  bool links() const { return GetParam(); }
};

TEST_P(PowerCutTest, ACutAfterAnyStepOfTheSwapLeavesTheOldSetOrTheNewOne) {
  PowerCutDisk whole = diskBeforeTheSwap(links());
  SwapProgress progress;
  ASSERT_FALSE(putSetInPlace(whole, theSet(), &progress));
  EXPECT_EQ(kNew, outputsOf(whole.files()));
  for (std::size_t stop = 0; stop <= whole.calls; ++stop) {
    PowerCutDisk disk = diskBeforeTheSwap(links());
    disk.stopAfter = stop;
    SwapProgress cut;
    EXPECT_EQ(stop == whole.calls, !putSetInPlace(disk, theSet(), &cut));
    expectEveryCutPutRight(disk, "swap cut after " + std::to_string(stop), true);
  }
}

TEST_P(PowerCutTest, AFailureAtAnyStepIsGivenBackAndACutWhileGivingBackToo) {
  PowerCutDisk whole = diskBeforeTheSwap(links());
  SwapProgress progress;
  ASSERT_FALSE(putSetInPlace(whole, theSet(), &progress));
  for (std::size_t failAt = 1; failAt <= whole.calls; ++failAt) {
    SCOPED_TRACE("failing call " + std::to_string(failAt));
    PowerCutDisk disk = diskBeforeTheSwap(links());
    disk.failAt = failAt;
    SwapProgress failed;
    ASSERT_TRUE(putSetInPlace(disk, theSet(), &failed));
    const std::size_t failedAfter = disk.calls;
    std::vector<KeptBoth> keptBoth;
    PowerCutDisk givenBack = disk;
    ASSERT_FALSE(giveBackSet(givenBack, theSet(), failed, &keptBoth));
    EXPECT_TRUE(keptBoth.empty());
    EXPECT_EQ(kOld, outputsOf(givenBack.files()));
    // No journal and no backup stays; a temporary of a folder the swap
    // never reached is the set's to remove.
    for (const auto& [name, bytes] : givenBack.files()) {
      EXPECT_TRUE(kOld.count(name) != 0 || name.find(".rxsplit-tttttttt.tmp") != std::string::npos)
          << name << " left behind";
    }
    // The run is cut while it gives back.
    for (std::size_t stop = failedAfter; stop < givenBack.calls; ++stop) {
      PowerCutDisk cut = disk;
      cut.stopAfter = stop;
      std::vector<KeptBoth> ignored;
      (void)giveBackSet(cut, theSet(), failed, &ignored);
      expectEveryCutPutRight(cut, "give-back cut after " + std::to_string(stop), false);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(LinksOrRenames, PowerCutTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Links" : "Renames"; });

TEST(GiveBack, AFileSavedAtTheNameSinceKeepsBothCopiesAndTheJournalStays) {
  PowerCutDisk disk;
  disk.links = false;
  // The old file was renamed to its backup, its temporary never took the
  // name, and someone saved another file there since.
  disk.put(".CentralSales.csv.rxsplit-bbbbbbbb.tmp", "old central");
  disk.put(".CentralSales.csv.rxsplit-tttttttt.tmp", "new central");
  disk.put("CentralSales.csv", "saved since");
  disk.put(kSwapJournalName,
           journalWith({{"CentralSales.csv", ".CentralSales.csv.rxsplit-tttttttt.tmp",
                         ".CentralSales.csv.rxsplit-bbbbbbbb.tmp"}}));
  const Files before = disk.files();
  EarlierRun found = EarlierRun::kNone;
  std::vector<KeptBoth> keptBoth;
  ASSERT_FALSE(recoverFolder(disk, "", scopeOfDisk, holdNothing, &found, &keptBoth));
  EXPECT_EQ(EarlierRun::kGivenBack, found);
  EXPECT_EQ(
      "CentralSales.csv keeps both copies: the old one is at "
      ".CentralSales.csv.rxsplit-bbbbbbbb.tmp",
      keptBothText(keptBoth));
  EXPECT_EQ(before, disk.files());
}

TEST(GiveBack, ABackupThatCannotBeRenamedBackKeepsBothCopiesWithTheReason) {
  class RefusingDisk : public PowerCutDisk {
   public:
    Error giveBackOld(const std::string&, const std::string&, const std::string& name) override {
      return Error::failure("rename " + name + ": Permission denied");
    }
  } disk;
  disk.put(".a-purchases.csv.rxsplit-bbbbbbbb.tmp", "old a");
  disk.put("a-purchases.csv", "new a");
  disk.put(".CentralSales.csv.rxsplit-bbbbbbbb.tmp", "old central");
  disk.put("CentralSales.csv", "new central");
  disk.put(kSwapJournalName,
           journalWith({{"CentralSales.csv", ".CentralSales.csv.rxsplit-tttttttt.tmp",
                         ".CentralSales.csv.rxsplit-bbbbbbbb.tmp"},
                        {"a-purchases.csv", ".a-purchases.csv.rxsplit-tttttttt.tmp",
                         ".a-purchases.csv.rxsplit-bbbbbbbb.tmp"}}));
  EarlierRun found = EarlierRun::kNone;
  std::vector<KeptBoth> keptBoth;
  ASSERT_FALSE(recoverFolder(disk, "", scopeOfDisk, holdNothing, &found, &keptBoth));
  EXPECT_EQ(
      "CentralSales.csv keeps both copies: the old one is at "
      ".CentralSales.csv.rxsplit-bbbbbbbb.tmp (rename "
      "CentralSales.csv: Permission denied); a-purchases.csv keeps both copies: the old one is at "
      ".a-purchases.csv.rxsplit-bbbbbbbb.tmp (rename a-purchases.csv: Permission denied)",
      keptBothText(keptBoth));
  EXPECT_EQ(1u, disk.files().count(kSwapJournalName));
}

TEST(GiveBack, ANameThatCannotBeRemovedOnceTheJournalIsGoneIsLeftForTheSweep) {
  // As on Windows a second name of a file another program holds open.
  class HeldDisk : public PowerCutDisk {
   public:
    Error removeName(const std::string& path, const std::string& name) override {
      if (path.find(".rxsplit-tttttttt.tmp") != std::string::npos) {
        return Error::failure("remove " + name + ": Permission denied");
      }
      return PowerCutDisk::removeName(path, name);
    }
  } disk;
  disk.links = false;
  disk.put(".CentralSales.csv.rxsplit-bbbbbbbb.tmp", "old central");
  disk.put(".CentralSales.csv.rxsplit-tttttttt.tmp", "new central");
  disk.put(kSwapJournalName,
           journalWith({{"CentralSales.csv", ".CentralSales.csv.rxsplit-tttttttt.tmp",
                         ".CentralSales.csv.rxsplit-bbbbbbbb.tmp"}}));
  EarlierRun found = EarlierRun::kNone;
  std::vector<KeptBoth> keptBoth;
  ASSERT_FALSE(recoverFolder(disk, "", scopeOfDisk, holdNothing, &found, &keptBoth));
  EXPECT_EQ(EarlierRun::kGivenBack, found);
  EXPECT_TRUE(keptBoth.empty());
  EXPECT_EQ((Files{{"CentralSales.csv", "old central"},
                   {".CentralSales.csv.rxsplit-tttttttt.tmp", "new central"}}),
            disk.files());
}

TEST(GiveBack, AJournalThatCannotBeReadIsTheReadingsErrorAndChangesNothing) {
  class UnreadableDisk : public PowerCutDisk {
   public:
    Error readJournal(const std::string&, OwnFileFacts* facts, std::string*) override {
      *facts = OwnFileFacts();
      return Error::failure("read .rxsplit.journal: Too many open files");
    }
  } disk;
  disk.put(kSwapJournalName,
           journalWith({{"b-purchases.csv", ".b-purchases.csv.rxsplit-tttttttt.tmp", ""}}));
  disk.put("b-purchases.csv", "new b");
  const Files before = disk.files();
  EarlierRun found = EarlierRun::kGivenBack;
  std::vector<KeptBoth> keptBoth;
  EXPECT_EQ("read .rxsplit.journal: Too many open files",
            recoverFolder(disk, "", scopeOfDisk, holdNothing, &found, &keptBoth).message());
  EXPECT_EQ(EarlierRun::kNone, found);
  EXPECT_EQ(before, disk.files());
}

TEST(GiveBack, ANewFileIsRemovedOnlyOnceItsTemporaryHasTakenTheName) {
  struct Case {
    const char* what;
    Files before;  // besides the journal
    Files after;
  };
  const Case cases[] = {
      {"taken", {{"b-purchases.csv", "new b"}}, {}},
      {"not taken: the name is someone else's",
       {{"b-purchases.csv", "theirs"}, {".b-purchases.csv.rxsplit-tttttttt.tmp", "new b"}},
       {{"b-purchases.csv", "theirs"}}},
      {"not taken, the name free", {{".b-purchases.csv.rxsplit-tttttttt.tmp", "new b"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PowerCutDisk disk;
    for (const auto& [name, bytes] : c.before) disk.put(name, bytes);
    disk.put(kSwapJournalName,
             journalWith({{"b-purchases.csv", ".b-purchases.csv.rxsplit-tttttttt.tmp", ""}}));
    EarlierRun found = EarlierRun::kNone;
    std::vector<KeptBoth> keptBoth;
    ASSERT_FALSE(recoverFolder(disk, "", scopeOfDisk, holdNothing, &found, &keptBoth));
    EXPECT_EQ(EarlierRun::kGivenBack, found);
    EXPECT_EQ(c.after, disk.files());
  }
}

TEST(GiveBack, AnotherFolderJournalNotOursStopsItBeforeAnyFileIsGivenBack) {
  PowerCutDisk disk;
  // The set's first journal is ours and would give CentralSales.csv back;
  // the one of sub/ it names was planted.
  disk.put(".CentralSales.csv.rxsplit-bbbbbbbb.tmp", "old central");
  disk.put("CentralSales.csv", "new central");
  disk.put(kSwapJournalName,
           journalText({kMark,
                        std::nullopt,
                        {"/w/sub/"},
                        {{"CentralSales.csv", ".CentralSales.csv.rxsplit-tttttttt.tmp",
                          ".CentralSales.csv.rxsplit-bbbbbbbb.tmp"}}}));
  disk.put("sub/ledger.xlsx", "the ledger");
  disk.put(
      std::string("sub/") + kSwapJournalName,
      journalText({kMark, "/w/", {}, {{"ledger.xlsx", ".ledger.xlsx.rxsplit-tttttttt.tmp", ""}}}));
  const Files before = disk.files();
  EarlierRun found = EarlierRun::kGivenBack;
  std::vector<KeptBoth> keptBoth;
  EXPECT_EQ(
      "/w/sub/.rxsplit.journal was not written by rxsplit, so nothing was changed: look at the "
      "files beside it, then remove it and run again",
      recoverFolder(disk, "", scopeOfDisk, holdNothing, &found, &keptBoth).message());
  EXPECT_EQ(EarlierRun::kNone, found);
  EXPECT_EQ(before, disk.files());
}

TEST(GiveBack, AJournalCutShortIsRemovedAloneAndNoJournalIsNothing) {
  PowerCutDisk disk;
  disk.put("CentralSales.csv", "old central");
  disk.put(".CentralSales.csv.rxsplit-tttttttt.tmp", "new central");
  EarlierRun found = EarlierRun::kGivenBack;
  std::vector<KeptBoth> keptBoth;
  ASSERT_FALSE(recoverFolder(disk, "", scopeOfDisk, holdNothing, &found, &keptBoth));
  EXPECT_EQ(EarlierRun::kNone, found);
  const Files before = disk.files();
  std::string text = journalWith({{"CentralSales.csv", ".CentralSales.csv.rxsplit-tttttttt.tmp",
                                   ".CentralSales.csv.rxsplit-bbbbbbbb.tmp"}});
  text.resize(text.size() - 4);
  disk.put(kSwapJournalName, text);
  ASSERT_FALSE(recoverFolder(disk, "", scopeOfDisk, holdNothing, &found, &keptBoth));
  EXPECT_EQ(EarlierRun::kCutShort, found);
  EXPECT_EQ(before, disk.files());
}

}  // namespace
}  // namespace rxsplit
