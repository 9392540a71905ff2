// The books change as one unit: every output file new or every one as it
// was, one run at a time in a folder, whatever ends the run.

#include <gtest/gtest.h>
#include <linux/fs.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "scratch_dir.h"
#include "terminal_run.h"

namespace rxsplit::e2e {
namespace {

using Files = std::map<std::string, std::string>;

constexpr int kManyStores = 2000;
constexpr int kSomeStores = 200;

/// A report of `stores` stores with two sales each; `quantity` tells one
/// month's report from another's.
std::string manyStoresReport(int stores, int quantity) {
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
  std::vector<std::string> hidden;
  for (const std::string& name : dir.listing()) {
    if (name.front() == '.') hidden.push_back(name);
  }
  return hidden;
}

/// The output files in `dir`: every regular file but March.csv.
Files outputs(const ScratchDir& dir) {
  Files files = dir.snapshot();
  files.erase("March.csv");
  return files;
}

/// The output files a whole run writes from `report`.
Files outputsOfAWholeRun(const std::string& report) {
  ScratchDir dir;
  dir.write("March.csv", report);
  TerminalRun run(dir.path());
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
    for (const auto& [name, content] : now) old[name] = "last month's " + name + "\n";
  }
  std::string report;
  Files now;
  Files old;
};
const TwoMonths& twoMonths(int stores) {
  static std::map<int, TwoMonths> made;
  return made.try_emplace(stores, stores).first->second;
}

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
  ScratchDir dir;
  std::unique_ptr<TerminalRun> run;
  ino_t oldCentral = 0;
  explicit MonthRun(int stores) : months(twoMonths(stores)) {
    dir.write("March.csv", months.report);
    run = std::make_unique<TerminalRun>(dir.path());
    EXPECT_TRUE(run->waitForRawMode() && run->waitForLine(confirmLine("March.csv")))
        << run->describe();
    for (const auto& [name, content] : months.old) dir.write(name, content);
    oldCentral = inodeOf(dir.path() + "/CentralSales.csv");
  }
  void goAhead() { run->type("y\r"); }
};

/// Stops the run (SIGSTOP) as soon as `reached` holds for its folder; false
/// when the run ended first.
bool stopWhen(TerminalRun& run, const std::function<bool()>& reached) {
  while (!reached()) {
    if (run.waitExit(milliseconds(0)).finished) return false;
  }
  run.sendSignal(SIGSTOP);
  return true;
}


/// Ctrl-C typed on the terminal, or a signal sent.
void interrupt(TerminalRun& run, int sig) {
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
      // CentralSales.csv is put in place first: its new file means the swap has begun.
      {"the swap",
       [](const MonthRun& m) { return inodeOf(m.dir.path() + "/CentralSales.csv") != m.oldCentral; }},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.what);
    MonthRun month(kManyStores);
    TerminalRun& run = *month.run;
    month.goAhead();
    ASSERT_TRUE(stopWhen(run, [&] { return moment.reached(month); }))
        << "the run ended first\n" << run.describe();
    interrupt(run, sig);
    run.sendSignal(SIGCONT);
    ExitStatus status = run.waitExit();
    EXPECT_TRUE(status.endedBySignal(sig)) << status << "\n" << run.describe();
    EXPECT_EQ(std::vector<std::string>{}, hiddenEntries(month.dir));
    const Files after = outputs(month.dir);
    const bool old = after == months.old;
    const bool now = after == months.now;
    EXPECT_TRUE(old || now) << after.size() << " files, a mix of old and new";
    // Nothing is said before the set is in place.
    if (old) {
      const std::vector<std::string> lines = run.screen().lines();
      EXPECT_EQ(lines.end(), std::find(lines.begin(), lines.end(), kCentralWritten))
          << run.describe();
    }
  }
}

TEST(BooksSetTest, CtrlCLeavesTheWholeOldSetOrTheWholeNewSet) { expectTheOldSetOrTheNewSet(SIGINT); }

TEST(BooksSetTest, SigtermLeavesTheWholeOldSetOrTheWholeNewSet) {
  expectTheOldSetOrTheNewSet(SIGTERM);
}

TEST(BooksSetTest, SighupLeavesTheWholeOldSetOrTheWholeNewSet) {
  expectTheOldSetOrTheNewSet(SIGHUP);
}

TEST(BooksSetTest, ASecondRunIsRefusedWhileTheFirstHoldsTheFolder) {
  // Few stores: the second run's list shows them all.
  MonthRun first(kSomeStores);
  first.goAhead();
  ASSERT_TRUE(stopWhen(*first.run, [&] { return !hiddenEntries(first.dir).empty(); }));
  ASSERT_TRUE(first.run->waitForStopped(true));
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
  ASSERT_FALSE(hiddenEntries(killed.dir).empty());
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

}  // namespace
}  // namespace rxsplit::e2e
