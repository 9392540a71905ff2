// Whole runs: from the folder's candidates to the files written, the progress
// lines, the fatal line and the exit status.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "terminal_run.h"
#include "testing/scratchdir.h"

namespace rxsplit::e2e {
namespace {

const std::string kCentralHeader = "\"din\",\"filldate\",\"qty\",\"rx\",\"patientname\"\n";
// The purchase files name their columns differently and put the invoice first, so the two headers
// cannot stand in for each other.
const std::string kPurchaseHeader = "\"Invoice\",\"DIN\",\"Pack Size\",\"Qty\",\"Invoice Date\"\n";

/// Runs rxsplit on a folder with the one candidate `name` and confirms it.
::testing::AssertionResult confirmAndRun(TerminalRun& run, const std::string& name) {
  // The prompt must be up before anything is typed: until raw mode is set, the terminal itself may
  // echo the keys and turn the carriage return into a line feed.
  if (!run.waitForRawMode() || !run.waitForLine(confirmLine(name))) {
    return ::testing::AssertionFailure() << "no confirmation prompt\n" << run.describe();
  }
  run.type("y\r");
  return ::testing::AssertionSuccess();
}

TEST(FullRunTest, NoCandidateEndsTheRunBeforeAnyPrompt) {
  // An empty folder, and one whose names all come close: upper-case extension, leading dot, a
  // further extension after .csv, or nothing before it.
  const std::vector<std::vector<std::string>> folders = {
      {},
      {"notes.txt", "DATA.CSV", ".backup.csv", "list.csv.bak", ".csv", "March.csv.txt"},
  };
  for (const std::vector<std::string>& names : folders) {
    SCOPED_TRACE(std::to_string(names.size()) + " files");
    ScratchDir dir;
    // The content is a valid header in every file, so only the names can rule them out.
    for (const std::string& name : names) dir.write(name, "Customer,Period,Pill ID,Dispensed\n");
    Files before = dir.snapshot();

    TerminalRun run(dir.path());
    ExitStatus status = run.waitExit();
    EXPECT_TRUE(status.exitedWith(1)) << status;
    // Nothing may reach the terminal, not even a cursor sequence; the fatal line is read
    // separately through errors().
    EXPECT_EQ("", run.output()) << escaped(run.output());
    EXPECT_EQ("No XLS or CSV files found", fatalMessage(run.errors())) << escaped(run.errors());
    EXPECT_TRUE(sameMode(run.initialMode(), run.currentMode()));
    EXPECT_EQ(before, dir.snapshot());

    // The same folder without a terminal must end alike, which shows that the search for
    // candidates comes before any need for one.
    PlainRun plain = runWithoutTerminal(dir.path());
    EXPECT_TRUE(plain.status.exitedWith(1)) << plain.status;
    EXPECT_EQ("", plain.out);
    EXPECT_EQ("No XLS or CSV files found", fatalMessage(plain.err)) << escaped(plain.err);
    EXPECT_EQ(before, dir.snapshot());
  }
}

TEST(FullRunTest, WritesTheCentralSalesAndPurchaseFiles) {
  struct Case {
    const char* what;
    std::string report;
    Files written;
    std::string notice = "";  // on standard error, after the progress lines
  };
  const Case cases[] = {
      {"title rows, merges and three stores", kMarchReport, marchOutputs()},
      // "Main St" and "MAIN ST" are two stores with one file name: the file
      // holds the rows of both, in the order of the sales.
      // MD5 digits: "Main St" 0da0a392c93789cb6269f8f60419e09b -> 1909,
      // "MAIN ST" 2c7686d3186c741b07ef78b518f9ee32 -> 8932.
      {"store names that give one file name",
       "Customer,Period,Pill ID,Dispensed\n"
       "Main St,2020-01-01,02245678,1\n"
       "MAIN ST,2020-01-01,02245678,2\n"
       "Main St.,2020-01-02,02245678,3\n",
       {{"CentralSales.csv", kCentralHeader +
                                 "\"2245678\",\"2020-01-01\",\"1.0\",\"T1909178\",\"Main St\"\n"
                                 "\"2245678\",\"2020-01-01\",\"2.0\",\"T8932178\",\"MAIN ST\"\n"
                                 "\"2245678\",\"2020-01-02\",\"3.0\",\"T1909278\",\"Main St\"\n"},
        {"mainst-purchases.csv", kPurchaseHeader +
                                     "\"T1909178\",\"2245678\",\"1\",\"1.0\",\"2020-01-01\"\n"
                                     "\"T8932178\",\"2245678\",\"1\",\"2.0\",\"2020-01-01\"\n"
                                     "\"T1909278\",\"2245678\",\"1\",\"3.0\",\"2020-01-02\"\n"}}},
      // A spreadsheet's export: byte-order mark, quoted cells, CRLF.
      // "Lakeshore" 1a87b9eea92985f0a834c7c80ec6f1ff -> 8061; 2020-03-04 is day 64.
      {"byte-order mark before a quoted header",
       "\xEF\xBB\xBF\"Customer\",\"Period\",\"Pill ID\",\"Dispensed\"\r\n"
       "\"Lakeshore\",\"2020-03-04\",\"02172100\",\"1,000\"\r\n",
       {{"CentralSales.csv",
         kCentralHeader + "\"2172100\",\"2020-03-04\",\"1000.0\",\"T80616400\",\"Lakeshore\"\n"},
        {"lakeshore-purchases.csv",
         kPurchaseHeader + "\"T80616400\",\"2172100\",\"1\",\"1000.0\",\"2020-03-04\"\n"}}},
      // The empty store name: d41d8cd98f00b204e9800998ecf8427e -> 8427; the
      // one-digit DIN 7 contributes "07".
      {"empty store name",
       "Customer,Period,Pill ID,Dispensed\n"
       "***,2020-01-01,0000007,2.5\n",
       {{"CentralSales.csv", kCentralHeader + "\"7\",\"2020-01-01\",\"2.5\",\"T8427107\",\"\"\n"},
        {"-purchases.csv", kPurchaseHeader + "\"T8427107\",\"7\",\"1\",\"2.5\",\"2020-01-01\"\n"}},
       "March.csv: customer \"***\" gives an empty store name (no letter A to Z or digit): its "
       "sales are in -purchases.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("March.csv", c.report);
    TerminalRun run(dir.path());
    ASSERT_TRUE(confirmAndRun(run, "March.csv"));
    ExitStatus status = run.waitExit();
    EXPECT_TRUE(status.exitedWith(0)) << status << "\n" << run.describe();
    EXPECT_EQ((std::vector<std::string>{question("March.csv") + ": y\u2588", kCentralWritten,
                                        kPurchasesWritten}),
              run.screen().lines())
        << run.describe();
    EXPECT_EQ(0, run.screen().cursorCol());
    if (c.notice.empty()) {
      EXPECT_EQ("", run.errors());
    } else {
      EXPECT_EQ(c.notice, fatalMessage(run.errors())) << escaped(run.errors());
    }
    EXPECT_TRUE(terminalLeftClean(run));
    EXPECT_EQ(merged({{"March.csv", c.report}}, c.written), dir.snapshot());
  }
}

TEST(FullRunTest, ALaterRunReplacesTheOutputsAndKeepsOtherFiles) {
  ScratchDir dir;
  dir.write("March.csv", kMarchReport);
  {
    // The inner block destroys the first run's object before the folder is altered and the second
    // run starts.
    TerminalRun first(dir.path());
    ASSERT_TRUE(confirmAndRun(first, "March.csv"));
    ASSERT_TRUE(first.waitExit().exitedWith(0)) << first.describe();
  }
  // Longer old outputs are emptied first; a store gone from the report keeps its old file.
  dir.write("CentralSales.csv", kMarchCentralSales + kMarchCentralSales);
  // Far longer than the new content, so any bytes left over from the old file would show in the
  // final snapshot.
  dir.write("north5clinic-purchases.csv", std::string(5000, 'x') + "\n");
  dir.write("oldstore-purchases.csv", kPurchaseHeader);
  std::vector<std::string> items = dir.candidates();
  // The report, CentralSales.csv, three purchase files and the old store's file. With more than
  // one candidate the second run shows the selection list, which is why choose is used below.
  ASSERT_EQ(6u, items.size());  // the outputs are candidates too

  TerminalRun second(dir.path());
  ASSERT_TRUE(choose(second, items, "March.csv"));
  ExitStatus status = second.waitExit();
  EXPECT_TRUE(status.exitedWith(0)) << status << "\n" << second.describe();
  // Once an item is chosen the list is gone, and a single line with "v" and the name takes its
  // place.
  EXPECT_EQ((std::vector<std::string>{"v March.csv", kCentralWritten, kPurchasesWritten}),
            second.screen().lines())
      << second.describe();
  // The two spoiled outputs must be back to their expected content, while the old store's file
  // keeps its header line.
  EXPECT_EQ(marchFolderAfterARun({{"oldstore-purchases.csv", kPurchaseHeader}}), dir.snapshot());
}

TEST(FullRunTest, AFileThatIsNoReportChangesNothing) {
  struct Case {
    const char* chosen;
    Files files;
    std::string message;
  };
  const std::string utf16Header(
      "\xFF\xFE"
      "C\0u\0s\0t\0o\0m\0e\0r\0,\0P\0e\0r\0i\0o\0d\0",
      26);
  const Case cases[] = {
      {"notes.csv",
       {{"notes.csv", "Customer,Period\nMain St,2020-01-01\n"},
        {"CentralSales.csv", kMarchCentralSales}},
       noHeaderMessage("notes.csv")},
      {"empty.csv",
       {{"empty.csv", ""}, {"CentralSales.csv", kMarchCentralSales}},
       "empty.csv is empty: export the report again"},
      // An earlier output chosen by mistake must not wipe the outputs.
      {"CentralSales.csv", marchOutputs(), noHeaderMessage("CentralSales.csv")},
      // The quantity column is headed "Qty Dispensed", not "Dispensed".
      {"April.csv",
       {{"April.csv", "Customer,Period,Pill ID,Qty Dispensed\nA,2020-04-01,1234,1\n"},
        {"CentralSales.csv", kMarchCentralSales}},
       noHeaderMessage("April.csv")},
      // The export of another month, or of another store: last month's
      // books stay.
      {"March.csv",
       {{"March.csv", "Rx Number,Customer,Period,Drug Name,Pill ID,Dispensed,Pharmacist,Status\n"},
        {"CentralSales.csv", kMarchCentralSales}},
       "March.csv holds no dispensing"},
      {"March.csv",
       {{"March.csv", "Customer,Period,Pill ID,Dispensed\nNorth,13/04/2020,2245678,1\n"},
        {"CentralSales.csv", kMarchCentralSales}},
       "March.csv holds no dispensing: 1 row that looks like a dispensing was passed over: "
       "line 2 (Period \"13/04/2020\")"},
      {"March.csv",
       {{"March.csv",
         "Customer,Period,Pill ID,Dispensed\nNorth,03/04/2020,2245678,1\n"
         "North,13/04/2020,2245678,1\n"},
        {"CentralSales.csv", kMarchCentralSales}},
       "March.csv: line 3: the dates are written day first (\"13/04/2020\") and would be "
       "misdated; export the report with year-month-day dates"},
      {"book.csv",
       {{"book.csv", std::string("PK\x03\x04\x14\0\x06\0", 8)},
        {"CentralSales.csv", kMarchCentralSales}},
       "book.csv is a workbook, not CSV text: save it as CSV"},
      {"unicode.csv",
       {{"unicode.csv", utf16Header}, {"CentralSales.csv", kMarchCentralSales}},
       "unicode.csv is UTF-16 text: save it as CSV UTF-8"},
      {"french.csv",
       {{"french.csv", "Customer;Period;Pill ID;Dispensed\nNord;2020-04-01;2245678;1,5\n"},
        {"CentralSales.csv", kMarchCentralSales}},
       "french.csv has its cells separated by semicolons: save it as CSV with commas"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    for (const auto& [name, content] : c.files) dir.write(name, content);
    TerminalRun run(dir.path());
    ASSERT_TRUE(choose(run, dir.candidates(), c.chosen));
    ExitStatus status = run.waitExit();
    EXPECT_TRUE(status.exitedWith(1)) << status;
    EXPECT_EQ(c.message, fatalMessage(run.errors())) << escaped(run.errors());
    EXPECT_EQ(std::vector<std::string>{"v " + std::string(c.chosen)}, run.screen().lines())
        << run.describe();
    EXPECT_EQ(c.files, dir.snapshot());
  }
}

TEST(FullRunTest, AFolderChosenAsTheReportChangesNothing) {
  ScratchDir dir;
  dir.makeDirectory("x.csv");
  dir.write("CentralSales.csv", kMarchCentralSales);
  Files before = dir.snapshot();
  TerminalRun run(dir.path());
  ASSERT_TRUE(choose(run, dir.candidates(), "x.csv"));
  ExitStatus status = run.waitExit();
  EXPECT_TRUE(status.exitedWith(1)) << status;
  EXPECT_EQ("x.csv is a folder, not a report: choose the report", fatalMessage(run.errors()))
      << escaped(run.errors());
  EXPECT_EQ(before, dir.snapshot());
}

TEST(FullRunTest, CentralSalesThatCannotBeCreatedEndsTheRun) {
  ScratchDir dir;
  dir.write("March.csv", kMarchReport);
  // A directory under the output's name makes opening it for writing fail whatever the user's
  // rights are, which a read-only file would not do for root. Its name also counts as a candidate,
  // so the run shows the list and not the confirmation.
  dir.makeDirectory("CentralSales.csv");
  Files before = dir.snapshot();
  TerminalRun run(dir.path());
  ASSERT_TRUE(choose(run, dir.candidates(), "March.csv"));
  ExitStatus status = run.waitExit();
  EXPECT_TRUE(status.exitedWith(1)) << status;
  // The text after the file name is the system's own wording for the error EISDIR.
  EXPECT_EQ("open CentralSales.csv: Is a directory", fatalMessage(run.errors()))
      << escaped(run.errors());
  // No progress line, and no purchase file.
  EXPECT_EQ(std::vector<std::string>{"v March.csv"}, run.screen().lines()) << run.describe();
  // The purchase files come after CentralSales.csv, so a failure there must leave none of them
  // behind.
  EXPECT_EQ(before, dir.snapshot());
}

}  // namespace
}  // namespace rxsplit::e2e
