// The books change as one unit: every output file new or every one as it
// was, one run at a time in a folder, whatever ends the run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "e2e_support.h"
#include "terminal_run.h"
#include "testing/scratchdir.h"

namespace rxsplit::e2e {
namespace {

using Files = std::map<std::string, std::string>;

// The tests that interrupt or kill a run catch it by polling its folder, so they use the larger
// count, which gives the run more files to write and rename. The others get by with fewer.
constexpr int kManyStores = 2000;
constexpr int kSomeStores = 200;

/// A report of `stores` stores with two sales each; `quantity` tells one
/// month's report from another's.
std::string manyStoresReport(int stores, int quantity) {
  // Only the quantity differs between two reports with the same number of stores. 200 stores give
  // the heading and 400 lines.
  std::string report = "Customer,Period,Pill ID,Dispensed\n";
  for (int store = 0; store < stores; ++store) {
    for (const char* day : {"2020-03-02", "2020-03-05"}) {
      report += "Store " + std::to_string(store) + "," + day + ",2245678," +
                std::to_string(quantity) + "\n";
    }
  }
  return report;
}

/// The names in `dir` that begin with ".": temporaries.
std::vector<std::string> hiddenEntries(const ScratchDir& dir) {
  // The journal, .rxsplit.journal, is a hidden name too, so an empty result also means that no
  // journal was left behind.
  std::vector<std::string> hidden;
  for (const std::string& name : dir.listing()) {
    if (name.front() == '.') hidden.push_back(name);
  }
  return hidden;
}

/// The output files in `dir`: every regular file but March.csv.
Files outputs(const ScratchDir& dir) {
  // The snapshot includes hidden files, so a leftover temporary makes the result differ from an
  // expected set.
  Files files = dir.snapshot();
  files.erase("March.csv");
  return files;
}

/// The output files a whole run writes from `report`.
Files outputsOfAWholeRun(const std::string& report) {
  // The reference set is what the program itself writes when nothing disturbs it. Tests that
  // compare with it check that a set is whole, not that its figures are right.
  ScratchDir dir;
  dir.write("March.csv", report);
  TerminalRun run(dir.path());
  // EXPECT and not ASSERT: a failing ASSERT does a plain return, which does not compile in a
  // function that returns a value.
  EXPECT_TRUE(run.waitForRawMode() && run.waitForLine(confirmLine("March.csv")));
  run.type("y\r");
  EXPECT_TRUE(run.waitExit().exitedWith(0)) << run.describe();
  return outputs(dir);
}

/// This month's files of `stores` stores, and last month's: the same names
/// with other contents. Made once.
struct TwoMonths {
  explicit TwoMonths(int stores)
      : report(manyStoresReport(stores, 2)), now(outputsOfAWholeRun(report)) {
    // Each old file holds its own name, so content that ends up under another name shows as a
    // difference.
    for (const auto& [name, content] : now) old[name] = "last month's " + name + "\n";
  }
  // Members are initialized in the order they are declared, and `now` is made from `report`, so
  // `report` must stay ahead of it.
  std::string report;
  Files now;
  Files old;
};
const TwoMonths& twoMonths(int stores) {
  // try_emplace makes the TwoMonths, and so does the whole run behind it, only for a store count
  // not seen before in this process. A std::map never moves its elements, so references handed out
  // earlier stay valid when another count is added.
  static std::map<int, TwoMonths> made;
  return made.try_emplace(stores, stores).first->second;
}

// Follows links and gives 0 when there is no file to stat. Comparing inode numbers tells a file
// put in place by rename from the one it replaced, without reading either.
ino_t inodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

/// A folder holding this month's report and last month's files, and a run
/// started there that has been told to go ahead. The old files are put there
/// once the run asks about the report alone, so that it asks with one
/// question rather than a list of thousands.
struct MonthRun {
  const TwoMonths& months;
  // Declared before `run` and therefore destroyed after it, so the folder outlasts the run started
  // in it.
  ScratchDir dir;
  std::unique_ptr<TerminalRun> run;
  ino_t oldCentral = 0;
  explicit MonthRun(int stores) : months(twoMonths(stores)) {
    dir.write("March.csv", months.report);
    run = std::make_unique<TerminalRun>(dir.path());
    EXPECT_TRUE(run->waitForRawMode() && run->waitForLine(confirmLine("March.csv")))
        << run->describe();
    for (const auto& [name, content] : months.old) dir.write(name, content);
    // Taken after the old files are written and before goAhead, so a different number later on is
    // the run's doing.
    oldCentral = inodeOf(dir.path() + "/CentralSales.csv");
  }
  // The constructor leaves the run waiting at its question. Nothing is written until this answers
  // it, which lets a test rearrange the folder in between, as the one with two linked folders
  // does.
  void goAhead() { run->type("y\r"); }
};

/// Stops the run (SIGSTOP) as soon as `reached` holds for its folder; false
/// when the run ended first.
bool stopWhen(TerminalRun& run, const std::function<bool()>& reached) {
  // Polls without sleeping to catch short moments. The run keeps going between the check and the
  // signal, so it may be past the moment when it stops; callers have to accept a later state or
  // look at the folder again.
  while (!reached()) {
    if (run.waitExit(milliseconds(0)).finished) return false;
  }
  // This does not wait for the stop to take hold. A test that needs the folder at rest calls
  // waitForStopped afterwards.
  run.sendSignal(SIGSTOP);
  return true;
}

/// Ctrl-C typed on the terminal, or a signal sent.
void interrupt(TerminalRun& run, int sig) {
  // Ctrl-C goes in as byte 0x03, the way a key press does, so this path also covers what the
  // terminal and the run make of that byte. The other signals go straight to the process.
  if (sig == SIGINT) {
    run.type("\x03");
  } else {
    run.sendSignal(sig);
  }
}

void expectTheOldSetOrTheNewSet(int sig) {
  const TwoMonths& months = twoMonths(kManyStores);
  ASSERT_EQ(static_cast<std::size_t>(kManyStores + 1), months.now.size());
  struct Moment {
    const char* what;
    std::function<bool(const MonthRun&)> reached;
  };
  const Moment moments[] = {
      {"the first temporary", [](const MonthRun& m) { return !hiddenEntries(m.dir).empty(); }},
      {"half the temporaries",
       [](const MonthRun& m) { return hiddenEntries(m.dir).size() >= kManyStores / 2; }},
      // CentralSales.csv and the purchase files are written on two threads
      // where there are two cores.
      {"the files being written",
       [](const MonthRun& m) {
         for (const std::string& name : hiddenEntries(m.dir)) {
           std::error_code gone;
           if (std::filesystem::file_size(m.dir.path() + "/" + name, gone) > 0 && !gone) {
             return true;
           }
         }
         return false;
       }},
      // CentralSales.csv is put in place first: its new file means the swap has begun.
      {"the swap",
       [](const MonthRun& m) {
         return inodeOf(m.dir.path() + "/CentralSales.csv") != m.oldCentral;
       }},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.what);
    MonthRun month(kManyStores);
    TerminalRun& run = *month.run;
    month.goAhead();
    ASSERT_TRUE(stopWhen(run, [&] { return moment.reached(month); })) << "the run ended first\n"
                                                                      << run.describe();
    interrupt(run, sig);
    run.sendSignal(SIGCONT);
    ExitStatus status = run.waitExit();
    EXPECT_TRUE(status.endedBySignal(sig)) << status << "\n" << run.describe();
    EXPECT_EQ(std::vector<std::string>{}, hiddenEntries(month.dir));
    const Files after = outputs(month.dir);
    const bool old = after == months.old;
    const bool now = after == months.now;
    EXPECT_TRUE(old || now) << after.size() << " files, a mix of old and new";
    // Nothing is said before the set is in place, but that the run was
    // stopped; after, nothing.
    if (old) {
      const std::vector<std::string> lines = run.screen().lines();
      EXPECT_EQ(lines.end(), std::find(lines.begin(), lines.end(), kCentralWritten))
          << run.describe();
      EXPECT_EQ("the run was stopped; every file is as it was", fatalMessage(run.errors()))
          << escaped(run.errors());
    } else {
      EXPECT_EQ("", run.errors());
    }
  }
}

/// A signal that stops a run, and its name in the test's name.
struct StoppingSignal {
  int number;
  const char* name;
};

std::string signalName(const testing::TestParamInfo<StoppingSignal>& info) {
  return info.param.name;
}

void PrintTo(const StoppingSignal& sig, std::ostream* out) { *out << sig.name; }

class OldSetOrNewSetTest : public testing::TestWithParam<StoppingSignal> {};

TEST_P(OldSetOrNewSetTest, LeavesTheWholeOldSetOrTheWholeNewSet) {
  expectTheOldSetOrTheNewSet(GetParam().number);
}

// Ctrl-C is typed on the terminal; the others are sent.
INSTANTIATE_TEST_SUITE_P(
    BooksSetTest, OldSetOrNewSetTest,
    testing::Values(StoppingSignal{SIGINT, "CtrlC"}, StoppingSignal{SIGTERM, "Sigterm"},
                    StoppingSignal{SIGHUP, "Sighup"}, StoppingSignal{SIGUSR1, "Sigusr1"},
                    StoppingSignal{SIGALRM, "Sigalrm"}, StoppingSignal{SIGXCPU, "Sigxcpu"}),
    signalName);

/// The messages of the stamped lines of `err`, in order.
std::vector<std::string> stampedMessages(const std::string& err) {
  std::vector<std::string> messages;
  std::size_t start = 0;
  while (start < err.size()) {
    // The last line may lack its newline: find then gives npos, which min turns into the size. For
    // "ab\ncd" the pieces are "ab\n" and "cd", and `start` ends at 6, past the size, which stops
    // the loop.
    const std::size_t end = std::min(err.find('\n', start), err.size());
    // A line without a readable stamp becomes "?" and keeps its place, so unexpected output shows
    // up in the list instead of vanishing from it.
    messages.push_back(fatalMessage(err.substr(start, end - start + 1)).value_or("?"));
    start = end + 1;
  }
  return messages;
}

// True for a journal in any state, even one still being written; wholeJournalIn is the stricter
// test.
bool journalIn(const ScratchDir& dir) {
  return std::filesystem::exists(dir.path() + "/.rxsplit.journal");
}

/// A journal written to its last line. One cut short by a kill while it was
/// written promised nothing: no file had been renamed under it.
bool wholeJournalIn(const ScratchDir& dir) {
  const std::string text = dir.read(".rxsplit.journal").value_or("");
  // The newline in front makes "end" a line of its own, so text that stops after "weekend\n" does
  // not count. The size check comes first because size() - 5 is unsigned and would wrap for
  // shorter text; a missing journal reads as "" and fails here too.
  return text.size() >= 5 && text.compare(text.size() - 5, 5, "\nend\n") == 0;
}

// Compared word for word with a run's first message, so a change to the program's wording has to
// be made here as well.
const std::string kGivenBack =
    "an earlier run stopped while putting its files in place; its files were given back their "
    "old content";

class SignalInTheSwapTest : public testing::TestWithParam<StoppingSignal> {};

TEST_P(SignalInTheSwapTest, GivesTheOldSetBackWithoutAWord) {
  const int sig = GetParam().number;
  MonthRun month(kManyStores);
  TerminalRun& run = *month.run;
  month.goAhead();
  ASSERT_TRUE(stopWhen(run, [&] {
    return inodeOf(month.dir.path() + "/CentralSales.csv") != month.oldCentral;
  })) << run.describe();
  if (!journalIn(month.dir)) {
    run.sendSignal(SIGCONT);
    run.waitExit();
    GTEST_SKIP() << "the run was stopped only once the swap was over";
  }
  run.sendSignal(sig);
  run.sendSignal(SIGCONT);
  ExitStatus status = run.waitExit();
  EXPECT_TRUE(status.endedBySignal(sig)) << status << "\n" << run.describe();
  EXPECT_EQ(month.months.old, outputs(month.dir));
  EXPECT_EQ(std::vector<std::string>{}, hiddenEntries(month.dir));
  const std::vector<std::string> lines = run.screen().lines();
  EXPECT_EQ(lines.end(), std::find(lines.begin(), lines.end(), kCentralWritten)) << run.describe();
}

INSTANTIATE_TEST_SUITE_P(BooksSetTest, SignalInTheSwapTest,
                         testing::Values(StoppingSignal{SIGTERM, "Sigterm"},
                                         StoppingSignal{SIGUSR1, "Sigusr1"}),
                         signalName);

/// Kills a run of kManyStores stores with SIGKILL once `reached` holds (or
/// lets it end, when it ends first), then starts the next run in the folder
/// with a report it cannot read: the folder must hold the whole old set, or
/// the whole new set when the killed run had put it in place.
void expectAKillPutRightByTheNextRun(const std::function<bool(const MonthRun&)>& reached) {
  const TwoMonths& months = twoMonths(kManyStores);
  MonthRun month(kManyStores);
  TerminalRun& run = *month.run;
  month.goAhead();
  // When the run ends before the moment comes, the checks below still apply: the folder then holds
  // the whole new set.
  if (stopWhen(run, [&] { return reached(month); })) {
    // SIGKILL ends a stopped process too, so no SIGCONT is needed, and the run gets no chance to
    // tidy up after itself.
    run.sendSignal(SIGKILL);
    // The run may have ended on its own between the moment and the kill.
    const ExitStatus status = run.waitExit();
    EXPECT_TRUE(status.endedBySignal(SIGKILL) || status.exitedWith(0)) << status;
  }
  // Has to be read before the next run, which removes the journal. A whole journal means that
  // files may already have been renamed, so the old set must come back and the message must say
  // so. With no journal, or one cut short, that message must not appear.
  const bool journal = wholeJournalIn(month.dir);

  // The next run cannot read its report, and puts the folder right first.
  month.dir.write("March.csv", "not a report\n");
  TerminalRun next(month.dir.path());
  ASSERT_TRUE(choose(next, month.dir.candidates(), "March.csv"));
  // The unreadable report makes this run fail without a set of its own, so the files found
  // afterwards come from the killed run or from the recovery.
  EXPECT_TRUE(next.waitExit().exitedWith(1)) << next.describe();
  const std::vector<std::string> messages = stampedMessages(next.errors());
  // Guards front() on the next line, which needs at least one message.
  ASSERT_FALSE(messages.empty()) << escaped(next.errors());
  EXPECT_EQ(journal, messages.front() == kGivenBack) << escaped(next.errors());
  const Files after = outputs(month.dir);
  EXPECT_TRUE(after == months.old || after == months.now)
      << after.size() << " files, a mix of old and new";
  if (journal) {
    // A whole journal narrows the choice: the swap had not been completed, so even a folder that
    // was almost new has to go back.
    EXPECT_EQ(months.old, after);
  }
  EXPECT_FALSE(journalIn(month.dir));
}

TEST(BooksSetTest, AKillAtAnyMomentIsPutRightByTheNextRun) {
  struct Moment {
    const char* what;
    std::function<bool(const MonthRun&)> reached;
  };
  const Moment moments[] = {
      {"the temporaries", [](const MonthRun& m) { return hiddenEntries(m.dir).size() >= 100; }},
      {"the journal", [](const MonthRun& m) { return journalIn(m.dir); }},
      {"the swap",
       [](const MonthRun& m) {
         return inodeOf(m.dir.path() + "/CentralSales.csv") != m.oldCentral;
       }},
      {"half the swap",
       [](const MonthRun& m) {
         // Only CentralSales.csv has its old inode on record, so this one is judged by content.
         // The first check is needed because a missing file reads as "", which would look like new
         // content. Store 999 is the thousandth of the 2000.
         return inodeOf(m.dir.path() + "/store999-purchases.csv") != 0 &&
                m.dir.read("store999-purchases.csv").value_or("") !=
                    m.months.old.at("store999-purchases.csv");
       }},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.what);
    expectAKillPutRightByTheNextRun(moment.reached);
  }
}

TEST(BooksSetTest, AKillAtRandomMomentsIsPutRightByTheNextRun) {
  // The seed goes into the trace, so the delays of a failing test can be drawn again. The delays
  // alone do not fix where the kill lands, as that also depends on how fast the run gets on.
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (int i = 0; i < 4; ++i) {
    const auto after = milliseconds(std::uniform_int_distribution<int>(0, 1500)(random));
    SCOPED_TRACE(std::to_string(after.count()) + " ms after the go-ahead");
    // The clock starts at the first poll, which comes right after the go-ahead. Started here, it
    // would also count the time spent preparing the folder. Being declared inside the loop, it
    // begins empty for each kill.
    std::optional<std::chrono::steady_clock::time_point> start;
    expectAKillPutRightByTheNextRun([&](const MonthRun&) {
      if (!start) start = std::chrono::steady_clock::now();
      return std::chrono::steady_clock::now() - *start >= after;
    });
  }
}

TEST(BooksSetTest, TwoFoldersWhoseOutputsLeadIntoOneAreNeverMixed) {
  // Both folders' purchase files are links to the same files in a shared folder.
  const TwoMonths& months = twoMonths(kSomeStores);
  // Holds last month's purchase files only. CentralSales.csv stays out, so each folder has its own
  // and the purchase files are all that the two runs share.
  ScratchDir shared;
  for (const auto& [name, content] : months.old) {
    if (name != "CentralSales.csv") shared.write(name, content);
  }
  MonthRun first(kSomeStores);
  ScratchDir second;
  // Quantity 3 against the first folder's 2, so a file written by the second run would show in the
  // shared folder.
  second.write("March.csv", manyStoresReport(kSomeStores, 3));
  for (ScratchDir* dir : {&first.dir, &second}) {
    for (const auto& [name, content] : months.old) {
      if (name == "CentralSales.csv") continue;
      // The first folder has real files under these names and the second has none. remove does
      // nothing for a missing file, so one loop serves both.
      std::filesystem::remove(dir->path() + "/" + name);
      std::filesystem::create_symlink(shared.path() + "/" + name, dir->path() + "/" + name);
    }
  }
  first.goAhead();
  // A linked output gets its temporary in the folder the link leads to, so a hidden name in
  // `shared` shows that the first run has reached that folder.
  ASSERT_TRUE(stopWhen(*first.run, [&] { return !hiddenEntries(shared).empty(); }))
      << first.run->describe();
  // The first run must be at rest before the second starts; otherwise it could finish and leave
  // the folder free, and the second would rightly succeed.
  ASSERT_TRUE(first.run->waitForStopped(true));

  TerminalRun other(second.path());
  ASSERT_TRUE(choose(other, second.candidates(), "March.csv"));
  EXPECT_TRUE(other.waitExit().exitedWith(1)) << other.describe();
  // No other run was started in the second folder itself, so the refusal must come from the shared
  // folder behind the links.
  EXPECT_EQ("another rxsplit run is using this folder; run again when it has ended",
            fatalMessage(other.errors()))
      << escaped(other.errors());

  first.run->sendSignal(SIGCONT);
  EXPECT_TRUE(first.run->waitExit().exitedWith(0)) << first.run->describe();
  Files expected = months.now;
  expected.erase("CentralSales.csv");
  // The snapshot would also show leftover temporaries, so this checks both that the files are the
  // first run's and that nothing else stayed behind.
  EXPECT_EQ(expected, shared.snapshot());
  EXPECT_EQ(months.now.at("CentralSales.csv"), first.dir.read("CentralSales.csv").value_or(""));
}

TEST(BooksSetTest, ASecondRunIsRefusedWhileTheFirstHoldsTheFolder) {
  // Few stores: the second run's list shows them all.
  MonthRun first(kSomeStores);
  first.goAhead();
  ASSERT_TRUE(stopWhen(*first.run, [&] { return !hiddenEntries(first.dir).empty(); }));
  ASSERT_TRUE(first.run->waitForStopped(true));
  // Taken while the first run is stopped, so it includes that run's temporaries. The comparison
  // below then also proves that the refused run did not clear them away as leftovers.
  const Files before = first.dir.snapshot();

  TerminalRun second(first.dir.path());
  ASSERT_TRUE(choose(second, first.dir.candidates(), "March.csv"));
  ExitStatus status = second.waitExit();
  EXPECT_TRUE(status.exitedWith(1)) << status << "\n" << second.describe();
  EXPECT_EQ("another rxsplit run is using this folder; run again when it has ended",
            fatalMessage(second.errors()))
      << escaped(second.errors());
  EXPECT_EQ(before, first.dir.snapshot());

  first.run->sendSignal(SIGCONT);
  status = first.run->waitExit();
  EXPECT_TRUE(status.exitedWith(0)) << status << "\n" << first.run->describe();
  EXPECT_EQ(first.months.now, outputs(first.dir));
  EXPECT_EQ(std::vector<std::string>{}, hiddenEntries(first.dir));
}

TEST(BooksSetTest, TheTemporariesOfAKilledRunAreGoneAfterTheNextRun) {
  MonthRun killed(kSomeStores);
  killed.goAhead();
  ASSERT_TRUE(stopWhen(*killed.run, [&] { return hiddenEntries(killed.dir).size() >= 10; }));
  killed.run->sendSignal(SIGKILL);
  EXPECT_TRUE(killed.run->waitExit().endedBySignal(SIGKILL));
  // Without leftovers from the killed run the rest of the test would prove nothing.
  ASSERT_FALSE(hiddenEntries(killed.dir).empty());
  // A hidden file that is no temporary of rxsplit: the clean-up must not go by the leading dot
  // alone.
  killed.dir.write(".notes", "not ours\n");

  TerminalRun next(killed.dir.path());
  ASSERT_TRUE(choose(next, killed.dir.candidates(), "March.csv"));
  ExitStatus status = next.waitExit();
  EXPECT_TRUE(status.exitedWith(0)) << status << "\n" << next.describe();
  EXPECT_EQ(std::vector<std::string>{".notes"}, hiddenEntries(killed.dir));
  Files expected = killed.months.now;
  expected[".notes"] = "not ours\n";
  EXPECT_EQ(expected, outputs(killed.dir));
}

/// The user "nobody", for what root would be let do.
std::optional<TerminalRun::Surroundings::User> nobody() {
  // getpwnam gives null when the system has no such user; callers then skip their case.
  const passwd* user = ::getpwnam("nobody");
  if (user == nullptr) return std::nullopt;
  return TerminalRun::Surroundings::User{user->pw_uid, user->pw_gid};
}

bool setImmutable(const std::string& path, bool immutable) {
  // Opened for reading, since an immutable file cannot be opened for writing and the flag could
  // not be taken off again.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // Changes one bit of the flags just read, so the file's other flags are written back as they
    // were. Setting it needs a privilege and a file system that supports it; otherwise the result
    // is false and the case is skipped.
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

// Cases about permissions and owners go through all these names, so that only the obstacle under
// test stands in the run's way.
const std::vector<std::string> kOutputNames = {"CentralSales.csv", "mainstpharmacy-purchases.csv",
                                               "north5clinic-purchases.csv",
                                               "clinic-purchases.csv"};

bool runsAsRoot() { return ::geteuid() == 0; }

std::string pathIn(const ScratchDir& dir, const std::string& name) {
  return dir.path() + "/" + name;
}

/// An output that cannot be replaced, and the line that refuses it.
struct Unreplaceable {
  const char* what;
  bool asNobody;  // run as another user than root, who would be let do it
  // Prepares the folder; returns why the case cannot be tried here, or "".
  std::function<std::string(ScratchDir&)> arrange;
  std::string message;
  std::function<void(ScratchDir&)> tidy = [](ScratchDir&) {};
};

std::vector<Unreplaceable> unreplaceableOutputs() {
  const bool root = runsAsRoot();
  return {
      {"a directory", false,
       [](ScratchDir& dir) {
         std::filesystem::remove(dir.path() + "/north5clinic-purchases.csv");
         dir.makeDirectory("north5clinic-purchases.csv");
         return std::string();
       },
       "open north5clinic-purchases.csv: Is a directory"},
      {"three directories: the first in the run's order is told", false,
       [](ScratchDir& dir) {
         for (const char* name : {"clinic-purchases.csv", "mainstpharmacy-purchases.csv",
                                  "north5clinic-purchases.csv"}) {
           std::filesystem::remove(dir.path() + "/" + name);
           dir.makeDirectory(name);
         }
         return std::string();
       },
       "open mainstpharmacy-purchases.csv: Is a directory"},
      {"an immutable file", false,
       [=](ScratchDir& dir) {
         return setImmutable(pathIn(dir, "north5clinic-purchases.csv"), true)
                    ? std::string()
                    : std::string("no immutable files here: ") + std::strerror(errno);
       },
       "open north5clinic-purchases.csv: Operation not permitted",
       [=](ScratchDir& dir) { setImmutable(pathIn(dir, "north5clinic-purchases.csv"), false); }},
      {"a link loop", false,
       [=](ScratchDir& dir) {
         std::filesystem::remove(pathIn(dir, "north5clinic-purchases.csv"));
         std::filesystem::create_symlink("loop", pathIn(dir, "north5clinic-purchases.csv"));
         std::filesystem::create_symlink("north5clinic-purchases.csv", pathIn(dir, "loop"));
         return std::string();
       },
       "open north5clinic-purchases.csv: Too many levels of symbolic links"},
      {"a link into a missing folder", false,
       [=](ScratchDir& dir) {
         std::filesystem::remove(pathIn(dir, "north5clinic-purchases.csv"));
         std::filesystem::create_symlink("gone/north.csv",
                                         pathIn(dir, "north5clinic-purchases.csv"));
         return std::string();
       },
       "open north5clinic-purchases.csv: No such file or directory"},
      {"a link to another output", false,
       [=](ScratchDir& dir) {
         std::filesystem::remove(pathIn(dir, "north5clinic-purchases.csv"));
         std::filesystem::create_symlink("CentralSales.csv",
                                         pathIn(dir, "north5clinic-purchases.csv"));
         return std::string();
       },
       "CentralSales.csv and north5clinic-purchases.csv are the same file"},
      {"a hard link to another output", false,
       [=](ScratchDir& dir) {
         std::filesystem::remove(pathIn(dir, "clinic-purchases.csv"));
         std::filesystem::create_hard_link(pathIn(dir, "CentralSales.csv"),
                                           pathIn(dir, "clinic-purchases.csv"));
         return std::string();
       },
       // Two outputs that are one file have other hard links: that is told first.
       "CentralSales.csv cannot be replaced safely: it has other hard links"},
      {"a hard link to a file outside the set", false,
       [=](ScratchDir& dir) {
         std::filesystem::create_hard_link(pathIn(dir, "north5clinic-purchases.csv"),
                                           pathIn(dir, "north5clinic-archive.csv"));
         return std::string();
       },
       "north5clinic-purchases.csv cannot be replaced safely: it has other hard links"},
      {"a link to a device", false,
       [=](ScratchDir& dir) {
         std::filesystem::remove(pathIn(dir, "north5clinic-purchases.csv"));
         std::filesystem::create_symlink("/dev/null", pathIn(dir, "north5clinic-purchases.csv"));
         return std::string();
       },
       "north5clinic-purchases.csv cannot be replaced safely: it is not a regular file"},
      {"another user's link in a shared folder", false,
       [=](ScratchDir& dir) -> std::string {
         if (!root || !nobody()) return "needs root to give a link to another user";
         dir.write("archive.csv", "old archive\n");
         std::filesystem::remove(pathIn(dir, "CentralSales.csv"));
         std::filesystem::create_symlink("archive.csv", pathIn(dir, "CentralSales.csv"));
         if (::lchown(pathIn(dir, "CentralSales.csv").c_str(), nobody()->uid, nobody()->gid) != 0 ||
             ::chmod(dir.path().c_str(), 01777) != 0) {
           return std::strerror(errno);
         }
         return "";
       },
       "CentralSales.csv: a link placed by another user in a shared folder is not followed"},
      {"a file this user may not write", true,
       [=](ScratchDir& dir) -> std::string {
         if (::chmod(dir.path().c_str(), 0777) != 0) return std::strerror(errno);
         for (const std::string& name : kOutputNames) ::chmod(pathIn(dir, name).c_str(), 0666);
         ::chmod(pathIn(dir, "north5clinic-purchases.csv").c_str(), 0444);
         return "";
       },
       "open north5clinic-purchases.csv: Permission denied"},
      {"a folder that lets nothing be created", true,
       [=](ScratchDir& dir) -> std::string {
         if (::chmod(dir.path().c_str(), 0755) != 0) return std::strerror(errno);
         for (const std::string& name : kOutputNames) ::chmod(pathIn(dir, name).c_str(), 0666);
         return "";
       },
       "CentralSales.csv cannot be replaced safely: its folder does not let a new file be created "
       "(Permission denied)"},
      {"a shared folder's file of another user", true,
       [=](ScratchDir& dir) -> std::string {
         if (!root || !nobody()) return "needs root to give files to another user";
         if (::chmod(dir.path().c_str(), 01777) != 0) return std::strerror(errno);
         // The others are the runner's; this one root's, though the runner may write it.
         for (const std::string& name : kOutputNames) {
           if (name == "north5clinic-purchases.csv") {
             ::chmod(pathIn(dir, name).c_str(), 0666);
           } else if (::chown(pathIn(dir, name).c_str(), nobody()->uid, nobody()->gid) != 0) {
             return std::strerror(errno);
           }
         }
         return "";
       },
       "rename north5clinic-purchases.csv: Operation not permitted"},
  };
}

void PrintTo(const Unreplaceable& c, std::ostream* out) { *out << c.what; }

/// "a link loop" as "ALinkLoop".
std::string caseName(const testing::TestParamInfo<Unreplaceable>& info) {
  std::string name;
  bool wordStart = true;
  for (const char* p = info.param.what; *p != '\0'; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p)) == 0) {
      wordStart = wordStart || *p == ' ';
      continue;
    }
    name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
    wordStart = false;
  }
  return name;
}

class UnreplaceableTest : public testing::TestWithParam<Unreplaceable> {};

TEST_P(UnreplaceableTest, IsRefusedWithEveryOldFileAsItWas) {
  const Unreplaceable& c = GetParam();
  const bool root = runsAsRoot();
  ScratchDir dir;
  dir.write("March.csv", kMarchReport);
  dir.write("CentralSales.csv", "old central\n");
  for (const auto& [name, content] : kMarchPurchases) dir.write(name, "old " + name + "\n");
  const std::string notHere = c.arrange(dir);
  if (!notHere.empty()) {
    c.tidy(dir);
    GTEST_SKIP() << notHere;
  }
  TerminalRun::Surroundings surroundings;
  if (c.asNobody && root) {
    if (!nobody()) {
      c.tidy(dir);
      GTEST_SKIP() << "no user nobody";
    }
    surroundings.user = nobody();
    const std::string unreachable = TerminalRun::whyUserCannotRun(*nobody(), dir.path());
    if (!unreachable.empty()) {
      c.tidy(dir);
      GTEST_SKIP() << unreachable;
    }
  }
  if (c.asNobody && !root) {
    ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0777)) << std::strerror(errno);
  }
  const Files before = dir.snapshot();
  {
    TerminalRun run(dir.path(), surroundings);
    ASSERT_TRUE(choose(run, dir.candidates(), "March.csv"));
    ExitStatus status = run.waitExit();
    EXPECT_TRUE(status.exitedWith(1)) << status << "\n" << run.describe();
    EXPECT_EQ(c.message, fatalMessage(run.errors())) << escaped(run.errors());
    EXPECT_EQ(std::vector<std::string>{"v March.csv"}, run.screen().lines()) << run.describe();
  }
  c.tidy(dir);
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(before, dir.snapshot());
  EXPECT_EQ(std::vector<std::string>{}, hiddenEntries(dir));
}

INSTANTIATE_TEST_SUITE_P(BooksSetTest, UnreplaceableTest, testing::ValuesIn(unreplaceableOutputs()),
                         caseName);

std::string acl(const std::string& file) {
  // The path stands in single quotes in a shell command, so it must not contain one. Errors are
  // dropped, and a missing getfacl gives an empty result.
  const std::string command = "getfacl --omit-header --absolute-names '" + file + "' 2>/dev/null";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

/// A folder with March's report and an old set of outputs, whose
/// replacements must keep what the old files had beside their content.
class ReplacedFileTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_.write("March.csv", kMarchReport);
    dir_.write("CentralSales.csv", "old central\n");
    for (const auto& [name, content] : kMarchPurchases) dir_.write(name, "old " + name + "\n");
  }

  std::string path(const std::string& name) const { return dir_.path() + "/" + name; }

  /// Runs the program on March.csv to its end.
  void runMarch() {
    TerminalRun run(dir_.path());
    ASSERT_TRUE(choose(run, dir_.candidates(), "March.csv"));
    ExitStatus status = run.waitExit();
    EXPECT_TRUE(status.exitedWith(0)) << status << "\n" << run.describe();
    EXPECT_EQ(kMarchCentralSales, dir_.read("CentralSales.csv"));
    EXPECT_EQ(std::vector<std::string>{}, hiddenEntries(dir_));
  }

  ScratchDir dir_;
};

TEST_F(ReplacedFileTest, KeepsItsMode) {
  ASSERT_EQ(0, ::chmod(path("CentralSales.csv").c_str(), 0640));
  ASSERT_NO_FATAL_FAILURE(runMarch());
  struct stat st {};
  ASSERT_EQ(0, ::stat(path("CentralSales.csv").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
}

TEST_F(ReplacedFileTest, KeepsItsOwnerAndGroup) {
  if (!runsAsRoot()) GTEST_SKIP() << "giving a file to another owner needs root";
  // Owner 2002, group 3000, 0640: a file of another user the group may read.
  ASSERT_EQ(0, ::chown(path("CentralSales.csv").c_str(), 2002, 3000));
  ASSERT_EQ(0, ::chmod(path("CentralSales.csv").c_str(), 0640));
  ASSERT_NO_FATAL_FAILURE(runMarch());
  struct stat st {};
  ASSERT_EQ(0, ::stat(path("CentralSales.csv").c_str(), &st));
  EXPECT_EQ(2002u, st.st_uid);
  EXPECT_EQ(3000u, st.st_gid);
  EXPECT_EQ(0640u, st.st_mode & 07777);
}

TEST_F(ReplacedFileTest, KeepsItsExtendedAttributes) {
  const std::string file = path("north5clinic-purchases.csv");
  if (::setxattr(file.c_str(), "user.origin", "import", 6, 0) != 0) {
    GTEST_SKIP() << "no user extended attributes on this file system: " << std::strerror(errno);
  }
  ASSERT_NO_FATAL_FAILURE(runMarch());
  char value[16] = {};
  EXPECT_EQ(6, ::getxattr(file.c_str(), "user.origin", value, sizeof value));
  EXPECT_EQ("import", std::string(value));
}

TEST_F(ReplacedFileTest, KeepsItsAccessList) {
  const std::string file = path("clinic-purchases.csv");
  if (std::system(("setfacl -m u:nobody:r '" + file + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no setfacl (package acl), or no ACLs on this file system";
  }
  const std::string aclBefore = acl(file);
  ASSERT_NE(std::string::npos, aclBefore.find("user:nobody:r--")) << aclBefore;
  ASSERT_NO_FATAL_FAILURE(runMarch());
  EXPECT_EQ(aclBefore, acl(file));
}

TEST(BooksSetTest, ALinkToAFileNotThereYetMakesTheFile) {
  ScratchDir dir;
  dir.write("March.csv", kMarchReport);
  dir.makeDirectory("archive");
  // A relative target is looked up from the folder the link is in. The folder archive exists and
  // central.csv does not.
  std::filesystem::create_symlink("archive/central.csv", dir.path() + "/CentralSales.csv");
  TerminalRun run(dir.path());
  ASSERT_TRUE(choose(run, dir.candidates(), "March.csv"));
  EXPECT_TRUE(run.waitExit().exitedWith(0)) << run.describe();
  // The link has to stay a link, with the new content behind it; a rename onto the link's own name
  // would have replaced it with a plain file.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() + "/CentralSales.csv"));
  EXPECT_EQ(kMarchCentralSales, dir.read("archive/central.csv"));
  // Exactly one entry, central.csv: no temporary was left in the folder the link leads to.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.path() + "/archive"),
                             std::filesystem::directory_iterator()));
}

TEST(BooksSetTest, TheTemporariesAreThisUsersAloneWhileTheyAreWritten) {
  MonthRun month(kSomeStores);
  for (const auto& [name, content] : month.months.old) {
    ::chmod((month.dir.path() + "/" + name).c_str(), 0644);
  }
  month.goAhead();
  std::vector<std::string> seen;
  ASSERT_TRUE(stopWhen(*month.run, [&] {
    seen = hiddenEntries(month.dir);
    return seen.size() >= 5;
  }));
  // A temporary that is no longer this user's alone must be whole (or, in
  // the swap, an old file waiting to go).
  for (const std::string& name : hiddenEntries(month.dir)) {
    struct stat st {};
    const std::string path = month.dir.path() + "/" + name;
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 07777) == 0600) continue;
    // ".NAME.rxsplit-XXXXXXXX.tmp": a temporary, or in the swap an old file's
    // backup; the lock and the journal are no output's.
    const std::size_t mark = name.rfind(".rxsplit-");
    if (mark == std::string::npos || mark < 2) continue;
    const std::string output = name.substr(1, mark - 1);
    const std::optional<std::string> content = month.dir.read(name);
    EXPECT_TRUE(content == month.months.now.at(output) || content == month.months.old.at(output))
        << name << " is " << std::oct << (st.st_mode & 07777) << " before it is whole";
  }
  month.run->sendSignal(SIGCONT);
  EXPECT_TRUE(month.run->waitExit().exitedWith(0)) << month.run->describe();
  struct stat st {};
  ASSERT_EQ(0, ::stat((month.dir.path() + "/CentralSales.csv").c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);
}

}  // namespace
}  // namespace rxsplit::e2e
