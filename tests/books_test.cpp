// The books are never silently wrong: every dispensing passed over is told,
// no quantity is misread, and no output file is left torn, whatever fails.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "terminal_run.h"
#include "testing/scratchdir.h"

namespace rxsplit::e2e {
namespace {

const std::string kHeader = "Customer,Period,Pill ID,Dispensed\n";
const std::string kCentralHeader = "\"din\",\"filldate\",\"qty\",\"rx\",\"patientname\"\n";
const std::string kPurchaseHeader = "\"Invoice\",\"DIN\",\"Pack Size\",\"Qty\",\"Invoice Date\"\n";
const std::vector<std::string> kBothProgressLines = {question("March.csv") + ": y\u2588",
                                                     kCentralWritten, kPurchasesWritten};

/// Starts rxsplit in `dir`, whose only candidate is `name`, and confirms it.
::testing::AssertionResult confirm(TerminalRun& run, const std::string& name = "March.csv") {
  if (!run.waitForRawMode() || !run.waitForLine(confirmLine(name))) {
    return ::testing::AssertionFailure() << "no confirmation prompt\n" << run.describe();
  }
  run.type("y\r");
  return ::testing::AssertionSuccess();
}

/// Runs rxsplit in `dir` on its only report, March.csv, confirmed: it must
/// end with exit 0 after both progress lines. Gives what it wrote on
/// standard error.
std::string runToTheEnd(const ScratchDir& dir) {
  TerminalRun run(dir.path());
  EXPECT_TRUE(confirm(run));
  ExitStatus status = run.waitExit();
  EXPECT_TRUE(status.exitedWith(0)) << status << "\n" << run.describe();
  EXPECT_EQ(kBothProgressLines, run.screen().lines()) << run.describe();
  return run.errors();
}

/// The names in `dir` that begin with ".": temporaries left behind.
std::vector<std::string> hiddenEntries(const ScratchDir& dir) {
  std::vector<std::string> hidden;
  for (const std::string& name : dir.listing()) {
    if (name.front() == '.') hidden.push_back(name);
  }
  return hidden;
}

TEST(BooksTest, RowsThatLookLikeDispensingsArePassedOverWithANotice) {
  struct Case {
    const char* what;
    std::string report;
    std::string notice;  // empty: standard error stays empty
  };
  const Case cases[] = {
      {"two rows",
       "Central Fill Dispensing Report,,,\n" + kHeader +
           "Main St,2020-13-01,2245678,1\n"
           "Main St,2020-03-01,2245678,30\n"
           "Main St,2020-03-01,2245678,\"0,5\"\n",
       "March.csv: 2 rows that look like dispensings were passed over: line 3 (Period "
       "\"2020-13-01\"), line 5 (Dispensed \"0,5\")"},
      {"one row", kHeader + "Main St,2020-03-01,2245678,30\nMain St,2020-03-01,,30\n",
       "March.csv: 1 row that looks like a dispensing was passed over: line 3 (Pill ID \"\")"},
      {"more than five",
       kHeader + "Main St,2020-03-01,2245678,30\n"
                 "Main St,2020-03-01,x1,1\nMain St,2020-03-01,x2,1\nMain St,2020-03-01,x3,1\n"
                 "Main St,2020-03-01,x4,1\nMain St,2020-03-01,x5,1\nMain St,2020-03-01,x6,1\n"
                 "Main St,2020-03-01,x7,1\n",
       "March.csv: 7 rows that look like dispensings were passed over: line 3 (Pill ID \"x1\"), "
       "line 4 (Pill ID \"x2\"), line 5 (Pill ID \"x3\"), line 6 (Pill ID \"x4\"), line 7 (Pill "
       "ID \"x5\"), and 2 more"},
      // One empty DIN, and the status cell "Dispensed" takes the quantity
      // column over: the rows after it are no longer silently lost.
      {"a status column",
       "Customer,Period,Pill ID,Dispensed,Status\n"
       "Main St,2020-03-01,2245678,30,Dispensed\n"
       "Main St,2020-03-01,,30,Dispensed\n"
       "Main St,2020-03-02,2245678,10,Dispensed\n"
       "Main St,2020-03-03,2245678,20,Dispensed\n",
       "March.csv: 3 rows that look like dispensings were passed over: line 3 (Pill ID \"\"), "
       "line 4 (Dispensed \"Dispensed\"), line 5 (Dispensed \"Dispensed\")"},
      // A good DIN with a bad date and a bad quantity: the first is named.
      {"two bad cells", kHeader + "Main St,2020-03-01,2245678,30\nMain St,2020-02-30,2245678,9O\n",
       "March.csv: 1 row that looks like a dispensing was passed over: line 3 (Period "
       "\"2020-02-30\")"},
      {"a totals line and a repeated header",
       kHeader + "Main St,2020-03-01,2245678,30\n" + kHeader + "Main St,2020-03-01,2245678,0\n" +
           ",,,30\nTotal,,,30\nTotal,-,-,n/a\n",
       ""},
  };
  // MD5 digits of "Main St": 1909; 2020-03-01 is day 61.
  const Files written = {
      {"CentralSales.csv",
       kCentralHeader + "\"2245678\",\"2020-03-01\",\"30.0\",\"T19096178\",\"Main St\"\n"},
      {"mainst-purchases.csv",
       kPurchaseHeader + "\"T19096178\",\"2245678\",\"1\",\"30.0\",\"2020-03-01\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("March.csv", c.report);
    const std::string errors = runToTheEnd(dir);
    if (c.notice.empty()) {
      EXPECT_EQ("", errors);
    } else {
      EXPECT_EQ(c.notice, fatalMessage(errors)) << escaped(errors);
    }
    EXPECT_EQ(merged({{"March.csv", c.report}}, written), dir.snapshot());
  }
}

// Store names keep ASCII letters, digits and spaces only: two pharmacies whose
// names are written in other letters become one store, and the counter is
// told after the progress lines.
TEST(BooksTest, CustomersThatBecomeOneStoreAreNamed) {
  const std::string report = kHeader +
                             "药房一,2020-03-01,2245678,30\n"
                             "药房二,2020-03-01,2245678,5\n"
                             "Main St,2020-03-01,2245678,1\n"
                             "Main St.,2020-03-01,2245678,1\n";
  ScratchDir dir;
  dir.write("March.csv", report);
  const std::string errors = runToTheEnd(dir);
  const std::size_t firstEnd = errors.find('\n') + 1;
  EXPECT_EQ(
      "March.csv: customers \"药房一\" and \"药房二\" give the same store name \"\": their sales "
      "are merged",
      fatalMessage(errors.substr(0, firstEnd)))
      << escaped(errors);
  EXPECT_EQ(
      "March.csv: 2 customers give an empty store name (no letter A to Z or digit), the first "
      "\"药房一\": their sales share -purchases.csv",
      fatalMessage(errors.substr(firstEnd)))
      << escaped(errors);
  const Files files = dir.snapshot();
  ASSERT_EQ(1u, files.count("CentralSales.csv"));
  EXPECT_NE(std::string::npos, files.at("CentralSales.csv").find("\"35.0\""))
      << files.at("CentralSales.csv");
}

TEST(BooksTest, QuantitiesAreReadOnlyAsTheyWereMeant) {
  // Each row its own sale: DIN 11000nn, store "Main St" (1909), day 61.
  struct Row {
    const char* cell;
    const char* qty;  // nullptr: no quantity, the row is passed over
  };
  const Row rows[] = {
      {"\"1,234.5\"", "1234.5"}, {"\"12,345,678\"", "12345678.0"},
      {"\"1,000\"", "1000.0"},   {"0.5", "0.5"},
      {"\"0,5\"", nullptr},      {"\"7,5\"", nullptr},
      {"\"1.234,5\"", nullptr},  {"\"12,34\"", nullptr},
      {"\"1,2,3\"", nullptr},    {"inf", nullptr},
      {"-Infinity", nullptr},    {"NaN", nullptr},
      {"1e999", nullptr},
  };
  std::string report = kHeader;
  std::string central = kCentralHeader;
  std::string purchases = kPurchaseHeader;
  int number = 10;
  for (const Row& row : rows) {
    std::string din = "11000" + std::to_string(number++);
    report += "Main St,2020-03-01," + din + "," + row.cell + "\n";
    if (row.qty == nullptr) continue;
    std::string rx = "T190961" + din.substr(5);
    central += "\"" + din + "\",\"2020-03-01\",\"" + row.qty + "\",\"" + rx + "\",\"Main St\"\n";
    purchases += "\"" + rx + "\",\"" + din + "\",\"1\",\"" + row.qty + "\",\"2020-03-01\"\n";
  }
  ScratchDir dir;
  dir.write("March.csv", report);
  const std::string errors = runToTheEnd(dir);
  EXPECT_EQ(
      "March.csv: 9 rows that look like dispensings were passed over: line 6 (Dispensed "
      "\"0,5\"), line 7 (Dispensed \"7,5\"), line 8 (Dispensed \"1.234,5\"), line 9 "
      "(Dispensed \"12,34\"), line 10 (Dispensed \"1,2,3\"), and 4 more",
      fatalMessage(errors))
      << escaped(errors);
  EXPECT_EQ((Files{{"March.csv", report},
                   {"CentralSales.csv", central},
                   {"mainst-purchases.csv", purchases}}),
            dir.snapshot());
}

/// Runs a report that must fail before anything is written, over the files
/// of an earlier run, and checks the fatal line and that nothing changed.
void expectRefusedWithNothingTouched(const std::string& reportName, const std::string& report,
                                     const std::string& message) {
  ScratchDir dir;
  dir.write(reportName, report);
  dir.write("CentralSales.csv", kMarchCentralSales);
  for (const auto& [name, content] : kMarchPurchases) dir.write(name, content);
  Files before = dir.snapshot();
  TerminalRun run(dir.path());
  ASSERT_TRUE(choose(run, dir.candidates(), reportName));
  ExitStatus status = run.waitExit();
  EXPECT_TRUE(status.exitedWith(1)) << status << "\n" << run.describe();
  EXPECT_EQ(message, fatalMessage(run.errors())) << escaped(run.errors());
  EXPECT_EQ(std::vector<std::string>{"v " + reportName}, run.screen().lines()) << run.describe();
  EXPECT_EQ(before, dir.snapshot());
}

TEST(BooksTest, WhatCannotBeWrittenRightIsRefusedBeforeTheFirstByte) {
  struct Case {
    const char* what;
    std::string reportName;
    std::string report;
    std::string message;
  };
  const Case cases[] = {
      {"a sum beyond the largest number", "March.csv",
       kHeader + "Main St.,2020-03-02,02245678,1e308\nMain St,2020-03-02,2245678,1.7e308\n",
       "March.csv: the quantities of store \"Main St\", DIN 2245678, day 2020-03-02 add up "
       "beyond the largest number"},
      {"a store name too long for a file name", "March.csv",
       kHeader + "Main St,2020-03-02,2245678,1\n" + std::string(10000, 'S') +
           ",2020-03-02,2245678,1\n",
       "store name \"" + std::string(60, 'S') +
           "\u2026\" (10000 characters) makes a purchase file name too long for this folder"},
      {"the report is a purchase file of its own", "north-purchases.csv",
       kHeader + "North,2020-03-02,2245678,1\n",
       "north-purchases.csv would overwrite the report being read; rename the report and run "
       "again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectRefusedWithNothingTouched(c.reportName, c.report, c.message);
  }
}

/// A report whose run writes a CentralSales.csv and one purchase file of
/// `rows` sales each, the purchase file the larger (its store name is empty).
std::string reportOfEmptyStoreSales(int rows) {
  std::string report = kHeader;
  for (int i = 0; i < rows; ++i) {
    report += "***,2020-01-01," + std::to_string(1000000 + i) + ",1\n";
  }
  return report;
}

TEST(BooksTest, AFullDiskLeavesTheOldFilesWholeAndNoTemporary) {
  // With a file size limit the first file to outgrow it fails with EFBIG;
  // SIGXFSZ is left at its default action, which would end the process.
  // 100 rows: CentralSales.csv 4,342 bytes, -purchases.csv 4,449 bytes.
  const std::string report = reportOfEmptyStoreSales(100);
  const Files old = {{"CentralSales.csv", "old central\n"}, {"-purchases.csv", "old purchases\n"}};
  struct Case {
    rlim_t limit;
    std::string message;
    std::string orMessage;  // when both files fail, written at the same time
  };
  const Case cases[] = {
      {4096, "write CentralSales.csv: File too large", "write -purchases.csv: File too large"},
      // CentralSales.csv is whole, but not put in place without its purchase file.
      {4400, "write -purchases.csv: File too large", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    dir.write("March.csv", report);
    for (const auto& [name, content] : old) dir.write(name, content);
    TerminalRun::Surroundings surroundings;
    surroundings.fileSizeLimit = c.limit;
    TerminalRun run(dir.path(), surroundings);
    ASSERT_TRUE(choose(run, dir.candidates(), "March.csv"));
    ExitStatus status = run.waitExit();
    EXPECT_TRUE(status.exitedWith(1)) << status << "\n" << run.describe();
    const std::optional<std::string> message = fatalMessage(run.errors());
    EXPECT_TRUE(message == c.message || message == c.orMessage) << escaped(run.errors());
    EXPECT_EQ(std::vector<std::string>{"v March.csv"}, run.screen().lines()) << run.describe();
    EXPECT_EQ(merged({{"March.csv", report}}, old), dir.snapshot());
    EXPECT_EQ(std::vector<std::string>{}, hiddenEntries(dir));
  }
}

TEST(BooksTest, AFullTmpfsLeavesTheOldFilesWholeAndNoTemporary) {
  ScratchDir dir;
  dir.makeDirectory("small");
  const std::string folder = dir.path() + "/small";
  // 48 KiB: room for the report (22 KB) and the old files, not for the new
  // CentralSales.csv of 1,000 sales (43 KB).
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=48k") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
  }
  struct Unmount {
    std::string folder;
    ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
  } unmount{folder};
  auto write = [&](const std::string& name, const std::string& content) {
    std::ofstream(folder + "/" + name, std::ios::binary) << content;
  };
  std::string report = kHeader;
  for (int i = 0; i < 1000; ++i) report += "A,2020-01-01," + std::to_string(1000 + i) + ",1\n";
  write("March.csv", report);
  write("CentralSales.csv", "old central\n");
  write("a-purchases.csv", "old purchases\n");
  ASSERT_EQ(report.size(), std::filesystem::file_size(folder + "/March.csv"));
  std::vector<std::string> items;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    items.push_back(entry.path().filename().string());
  }
  TerminalRun run(folder);
  ASSERT_TRUE(choose(run, items, "March.csv"));
  ExitStatus status = run.waitExit();
  EXPECT_TRUE(status.exitedWith(1)) << status << "\n" << run.describe();
  // Both files are written at the same time where the machine has two
  // cores, and the one that finds the disk full first stops the other.
  const std::optional<std::string> message = fatalMessage(run.errors());
  EXPECT_TRUE(message == "write CentralSales.csv: No space left on device" ||
              message == "write a-purchases.csv: No space left on device")
      << escaped(run.errors());
  auto read = [&](const std::string& name) {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ("old central\n", read("CentralSales.csv"));
  EXPECT_EQ("old purchases\n", read("a-purchases.csv"));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"CentralSales.csv", "March.csv", "a-purchases.csv"}), names);
}

/// A report of `rows` sales of store "A" on 28 days, whose files take a
/// while to write.
std::string largeReport(int rows) {
  std::string report = kHeader;
  report.reserve(static_cast<std::size_t>(rows) * 32);
  for (int i = 0; i < rows; ++i) {
    report +=
        "A,2020-02-" + std::to_string(10 + i % 19) + "," + std::to_string(1000000 + i) + ",1\n";
  }
  return report;
}

class SignalWhileWritingTest : public testing::TestWithParam<int> {};

TEST_P(SignalWhileWritingTest, LeavesNoTornFileAndNoTemporary) {
  const int sig = GetParam();
  const std::string report = largeReport(50000);
  // The files a whole run writes.
  Files complete;
  {
    ScratchDir dir;
    dir.write("March.csv", report);
    TerminalRun run(dir.path());
    ASSERT_TRUE(confirm(run));
    ASSERT_TRUE(run.waitExit().exitedWith(0)) << run.describe();
    complete = dir.snapshot();
  }
  const Files old = {{"March.csv", report},
                     {"CentralSales.csv", "old central\n"},
                     {"a-purchases.csv", "old purchases\n"}};
  ScratchDir dir;
  for (const auto& [name, content] : old) dir.write(name, content);
  TerminalRun run(dir.path());
  ASSERT_TRUE(choose(run, dir.candidates(), "March.csv"));
  // Stop the program while a temporary stands in the folder, then signal.
  bool caught = false;
  while (!caught) {
    ExitStatus status = run.waitExit(milliseconds(1));
    ASSERT_FALSE(status.finished) << "the run ended before a temporary was seen";
    if (hiddenEntries(dir).empty()) continue;
    run.sendSignal(SIGSTOP);
    caught = !hiddenEntries(dir).empty();
    if (caught) run.sendSignal(sig);
    run.sendSignal(SIGCONT);
  }
  ExitStatus status = run.waitExit();
  EXPECT_TRUE(status.endedBySignal(sig)) << status << "\n" << run.describe();
  EXPECT_EQ(std::vector<std::string>{}, hiddenEntries(dir));
  Files now = dir.snapshot();
  EXPECT_EQ(report, now["March.csv"]);
  for (const char* name : {"CentralSales.csv", "a-purchases.csv"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(now[name] == old.at(name) || now[name] == complete[name])
        << now[name].size() << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(BooksTest, SignalWhileWritingTest, testing::ValuesIn(kFatalSignals),
                         signalTestName);

/// Whether process `pid` holds `file` open.
bool holdsOpen(pid_t pid, const std::string& file) {
  std::error_code ec;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
    if (std::filesystem::equivalent(entry.path(), file, ec)) return true;
  }
  return false;
}

TEST(BooksTest, AReportThatGrowsWhileItIsReadIsRefused) {
  const std::string report = largeReport(100000);
  ScratchDir dir;
  dir.write("March.csv", report);
  dir.write("CentralSales.csv", "old central\n");
  Files before = dir.snapshot();
  TerminalRun run(dir.path());
  ASSERT_TRUE(choose(run, dir.candidates(), "March.csv"));
  // An export still being written: a few lines come while the run reads.
  const std::string path = dir.path() + "/March.csv";
  while (!holdsOpen(run.pid(), path)) {
    ASSERT_FALSE(run.waitExit(milliseconds(0)).finished) << run.describe();
  }
  std::ofstream(path, std::ios::app | std::ios::binary) << "A,2020-02-10,999,1\n";
  ExitStatus status = run.waitExit();
  EXPECT_TRUE(status.exitedWith(1)) << status << "\n" << run.describe();
  EXPECT_EQ("March.csv: the file changed while it was being read", fatalMessage(run.errors()))
      << escaped(run.errors());
  Files after = dir.snapshot();
  EXPECT_EQ(before["CentralSales.csv"], after["CentralSales.csv"]);
  EXPECT_EQ(2u, after.size());  // no purchase file, no temporary
}

TEST(BooksTest, OutputsKeepTheirLinksAndPermissions) {
  ScratchDir dir;
  dir.write("March.csv", kMarchReport);
  dir.makeDirectory("archive");
  dir.write("archive/central-2020-03.csv", "old central\n");
  ASSERT_EQ(0,
            ::symlink("archive/central-2020-03.csv", (dir.path() + "/CentralSales.csv").c_str()));
  dir.write("clinic-purchases.csv", "old purchases\n");
  ASSERT_EQ(0, ::chmod((dir.path() + "/clinic-purchases.csv").c_str(), 0640));
  ASSERT_EQ(0, ::chmod((dir.path() + "/archive/central-2020-03.csv").c_str(), 0600));
  TerminalRun run(dir.path());
  ASSERT_TRUE(choose(run, dir.candidates(), "March.csv"));
  ExitStatus status = run.waitExit();
  EXPECT_TRUE(status.exitedWith(0)) << status << "\n" << run.describe();
  EXPECT_EQ("", run.errors());
  struct stat st {};
  ASSERT_EQ(0, ::lstat((dir.path() + "/CentralSales.csv").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(kMarchCentralSales, dir.read("archive/central-2020-03.csv"));
  ASSERT_EQ(0, ::stat((dir.path() + "/archive/central-2020-03.csv").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  ASSERT_EQ(0, ::stat((dir.path() + "/clinic-purchases.csv").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_EQ(marchFolderAfterARun({{"archive", "<directory>"}}), dir.snapshot());
}

TEST(BooksTest, AClosedStandardOutputDoesNotStopTheRun) {
  // rxsplit | true: the prompt and the progress lines go nowhere.
  ScratchDir dir;
  dir.write("March.csv", kMarchReport);
  TerminalRun::Surroundings surroundings;
  surroundings.standardOutputClosed = true;
  TerminalRun run(dir.path(), surroundings);
  ASSERT_TRUE(run.waitForRawMode());
  run.type("y\r");
  ExitStatus status = run.waitExit();
  EXPECT_TRUE(status.exitedWith(0)) << status << "\n" << run.describe();
  EXPECT_EQ("", run.errors());
  EXPECT_EQ(marchFolderAfterARun(), dir.snapshot());
}

TEST(BooksTest, TheFatalLineShowsANameSafely) {
  const std::string name = "Ma\x1b[2J\x07\nrch.csv";
  ScratchDir dir;
  dir.write(name, "Customer,Period\n");
  TerminalRun run(dir.path());
  ASSERT_TRUE(run.waitForRawMode());
  run.type("y\r");
  ExitStatus status = run.waitExit();
  EXPECT_TRUE(status.exitedWith(1)) << status;
  EXPECT_EQ(noHeaderMessage("Ma^[[2J^G^Jrch.csv"), fatalMessage(run.errors()))
      << escaped(run.errors());
  EXPECT_EQ((Files{{name, "Customer,Period\n"}}), dir.snapshot());
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST(BooksTest, OutOfMemoryIsAFatalLineWithNothingWritten) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than any limit";
  // One quantity cell of 48 MiB cannot be held in 40 MB.
  const std::string report = kHeader + "A,2020-02-10,1,\"" + std::string(48 << 20, '9') + "\"\n";
  ScratchDir dir;
  dir.write("March.csv", report);
  dir.write("CentralSales.csv", "old central\n");
  TerminalRun::Surroundings surroundings;
  surroundings.addressSpaceLimit = 40'000'000;
  TerminalRun run(dir.path(), surroundings);
  ASSERT_TRUE(choose(run, dir.candidates(), "March.csv"));
  ExitStatus status = run.waitExit();
  EXPECT_TRUE(status.exitedWith(1)) << status << "\n" << run.describe();
  EXPECT_EQ("out of memory while reading March.csv", fatalMessage(run.errors()))
      << escaped(run.errors());
  Files after = dir.snapshot();
  EXPECT_EQ("old central\n", after["CentralSales.csv"]);
  EXPECT_EQ(2u, after.size());
}

TEST(BooksTest, TheSystemsCryptoConfigurationChangesNothing) {
  // A configuration that allows FIPS algorithms only, which MD5 is not.
  ScratchDir config;
  config.write("fips.cnf",
               "openssl_conf = openssl_init\n"
               "[openssl_init]\n"
               "alg_section = algorithm_sect\n"
               "[algorithm_sect]\n"
               "default_properties = fips=yes\n");
  ScratchDir dir;
  dir.write("March.csv", kMarchReport);
  ASSERT_EQ(0, ::setenv("OPENSSL_CONF", (config.path() + "/fips.cnf").c_str(), 1));
  TerminalRun run(dir.path());
  ::unsetenv("OPENSSL_CONF");
  ASSERT_TRUE(confirm(run));
  ExitStatus status = run.waitExit();
  EXPECT_TRUE(status.exitedWith(0)) << status << "\n" << run.describe();
  EXPECT_EQ("", run.errors());
  EXPECT_EQ(marchFolderAfterARun(), dir.snapshot());
}

}  // namespace
}  // namespace rxsplit::e2e
