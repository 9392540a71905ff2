#include "run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "books/swapjournal.h"
#include "books/swapprimitives.h"
#include "testing/scratchdir.h"

namespace rxsplit {
namespace {

/// Runs `report` in a fresh folder with `second`; the folder's files after
/// the run, the report left out, and the run's message in "error".
std::map<std::string, std::string> runIn(const std::string& report, const SecondThread& second) {
  ScratchDir dir;
  EXPECT_TRUE(dir.enter());
  dir.write("March.csv", report);
  RunObserver quiet;
  Error err = runReport("March.csv", &quiet, second);
  std::map<std::string, std::string> files = dir.snapshot();
  files.erase("March.csv");
  // Kept in the same map as the files, so one comparison covers both content and failure.
  if (err) files["error"] = err.message();
  return files;
}

TEST(RunReport, TwoThreadsWriteWhatOneWrites) {
  const std::string header = "Customer,Period,Pill ID,Dispensed\n";
  std::string many = header;
  for (int i = 0; i < 3000; ++i) {
    many += "Store " + std::to_string(i % 37) + ",2020-03-" + std::to_string(1 + i % 28) + "," +
            std::to_string(2245678 + i % 101) + "," + std::to_string(1 + i % 9) + "\n";
  }
  const std::map<std::string, std::string> cases = {
      {"one store", header + "Main St,2020-03-01,2245678,1\nMain St,2020-03-02,2245679,2.5\n"},
      {"stores sharing a file",
       header + "Main St,2020-03-01,2245678,1\nmain st,2020-03-01,2245678,3\n"},
      {"many stores", many},
  };
  for (const auto& [name, report] : cases) {
    SCOPED_TRACE(name);
    const std::map<std::string, std::string> one = runIn(report, SecondThread(false));
    EXPECT_EQ(one.count("error"), 0u);
    EXPECT_EQ(runIn(report, SecondThread()), one);
  }
}

TEST(RunReport, AReportWithoutASaleChangesNothing) {
  const std::string header = "Customer,Period,Pill ID,Dispensed\n";
  for (const SecondThread& second : {SecondThread(false), SecondThread()}) {
    EXPECT_EQ((std::map<std::string, std::string>{{"error", "March.csv holds no dispensing"}}),
              runIn(header, second));
  }
}

/// Counts what the run tells.
struct CountingObserver : RunObserver {
  void earlierRunGivenBack() override { ++givenBack; }
  void reportRead(const SalesList&) override { ++read; }
  int givenBack = 0;
  int read = 0;
};

const char* const kReport = "Customer,Period,Pill ID,Dispensed\nNorth,2020-03-01,2245678,1\n";
const char* const kMark = ".CentralSales.csv.rxsplit-mmmmmmmm.tmp";

TEST(RunReport, AJournalItDidNotWriteStopsTheRunBeforeTheReportIsRead) {
  ScratchDir dir;
  ASSERT_TRUE(dir.enter());
  dir.write("March.csv", kReport);
  dir.write("CentralSales.csv", "old central\n");
  dir.write("ledger.xlsx", "the ledger\n");
  dir.write(
      kSwapJournalName,
      journalText(
          {kMark, std::nullopt, {}, {{"ledger.xlsx", ".ledger.xlsx.rxsplit-tttttttt.tmp", ""}}}));
  const auto before = dir.snapshot();
  CountingObserver observer;
  EXPECT_EQ(
      ".rxsplit.journal was not written by rxsplit, so nothing was changed: look at the files "
      "beside it, then remove it and run again",
      runReport("March.csv", &observer).message());
  EXPECT_EQ(0, observer.read);
  EXPECT_EQ(before, dir.snapshot());
}

#ifndef _WIN32  // making a symbolic link takes a privilege on Windows
TEST(RunReport, AJournalWhereAnOutputsLinkLedIsBelieved) {
  // A run cut off once its temporaries had taken their names: CentralSales.csv
  // is a link to ../books/central.csv, whose old file waits at its backup,
  // so the set's first journal is in books/; north-purchases.csv was new.
  ScratchDir dir;
  ASSERT_TRUE(dir.enter());
  dir.makeDirectory("books");
  dir.makeDirectory("work");
  const std::string books = std::filesystem::absolute("books").generic_string() + "/";
  const std::string work = std::filesystem::absolute("work").generic_string() + "/";
  const std::string backup = ".central.csv.rxsplit-bbbbbbbb.tmp";
  dir.write("books/central.csv", "new central\n");
  dir.write("books/" + backup, "old central\n");
  dir.write("books/.rxsplit.journal",
            journalText({kMark,
                         std::nullopt,
                         {work},
                         {{"central.csv", ".central.csv.rxsplit-tttttttt.tmp", backup}}}));
  dir.write("work/north-purchases.csv", "new north\n");
  dir.write(
      "work/.rxsplit.journal",
      journalText({kMark,
                   books,
                   {},
                   {{"north-purchases.csv", ".north-purchases.csv.rxsplit-nnnnnnnn.tmp", ""}}}));
  dir.write("work/March.csv", kReport);
  std::filesystem::create_symlink("../books/central.csv", "work/CentralSales.csv");
  std::filesystem::current_path("work");
  CountingObserver observer;
  ASSERT_FALSE(runReport("March.csv", &observer));
  EXPECT_LE(1, observer.givenBack);
  EXPECT_FALSE(std::filesystem::exists("../books/" + backup));
  EXPECT_FALSE(std::filesystem::exists("../books/.rxsplit.journal"));
  EXPECT_FALSE(std::filesystem::exists(".rxsplit.journal"));
  EXPECT_TRUE(std::filesystem::is_symlink("CentralSales.csv"));
  EXPECT_EQ("\"din\",\"filldate\",\"qty\",\"rx\",\"patientname\"\n",
            dir.read("books/central.csv").value_or("").substr(0, 42));
}
#endif

}  // namespace
}  // namespace rxsplit
