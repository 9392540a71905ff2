#include "report/passedover.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/bytesource.h"
#include "report/processfile.h"

namespace rxsplit {
namespace {

const std::string kHeader = "Customer,Period,Pill ID,Dispensed\n";

/// The notice for `report` read whole, and how many sales it gave.
std::string noticeFor(const std::string& report, std::size_t* salesCount = nullptr) {
  StringSource source(report);
  SalesList sales;
  PassedOverRows passedOver;
  Error err =
      processReport("March.csv", &source, &sales, CsvReader::kDefaultBlockSize, &passedOver);
  EXPECT_FALSE(err) << err.message();
  if (salesCount != nullptr) *salesCount = sales.size();
  return passedOverNotice("March.csv", passedOver);
}

TEST(PassedOverRows, RowsThatLookLikeDispensingsAreReported) {
  struct Case {
    const char* what;
    std::string report;
    std::string notice;
    std::size_t sales;
  };
  const Case cases[] = {
      {"one bad period and one decimal comma",
       "Central Fill Dispensing Report,,,\n" + kHeader +
           "Main St,2020-13-01,2245678,1\n"
           "Main St,2020-03-01,2245678,1\n"
           "Main St,2020-03-02,2245678,\"0,5\"\n",
       "March.csv: 2 rows that look like dispensings were passed over: line 3 (Period "
       "\"2020-13-01\"), line 5 (Dispensed \"0,5\")",
       1},
      // Two cells that fail do not hide the row; the first is named.
      {"a good DIN with a bad date and a bad quantity",
       kHeader + "Main St,2020-02-30,2245678,9O\nMain St,2020-03-01,x,9O\n",
       "March.csv: 2 rows that look like dispensings were passed over: line 2 (Period "
       "\"2020-02-30\"), line 3 (Pill ID \"x\")",
       0},
      {"an empty DIN", kHeader + "Main St,2020-03-01,,30\n",
       "March.csv: 1 row that looks like a dispensing was passed over: line 2 (Pill ID \"\")", 0},
      {"infinity, not-a-number, out of range",
       kHeader + "A,2020-03-01,1,inf\nA,2020-03-01,1,NaN\nA,2020-03-01,1,1e400\n",
       "March.csv: 3 rows that look like dispensings were passed over: line 2 (Dispensed "
       "\"inf\"), line 3 (Dispensed \"NaN\"), line 4 (Dispensed \"1e400\")",
       0},
      {"more than five",
       kHeader + "A,2020-03-01,1,\"0,1\"\nA,2020-03-01,1,\"0,2\"\nA,2020-03-01,1,\"0,3\"\n"
                 "A,2020-03-01,1,\"0,4\"\nA,2020-03-01,1,\"0,5\"\nA,2020-03-01,1,\"0,6\"\n"
                 "A,2020-03-01,1,\"0,7\"\n",
       "March.csv: 7 rows that look like dispensings were passed over: line 2 (Dispensed "
       "\"0,1\"), line 3 (Dispensed \"0,2\"), line 4 (Dispensed \"0,3\"), line 5 (Dispensed "
       "\"0,4\"), line 6 (Dispensed \"0,5\"), and 2 more",
       0},
      // A record's line is where it starts, also after quoted line breaks.
      {"the line where a record starts",
       kHeader + "\"Main\nSt\",2020-03-01,1,1\n\"Main\nSt\",2020-03-01,x,1\n",
       "March.csv: 1 row that looks like a dispensing was passed over: line 4 (Pill ID \"x\")", 1},
      // The status cell "Dispensed" moves the quantity column there (a
      // partial header), and every later row then fails on it.
      {"a status column",
       "Customer,Period,Pill ID,Dispensed,Status\n"
       "A,2020-03-01,1,1,Dispensed\n"
       "A,2020-03-01,,2,Dispensed\n"
       "A,2020-03-02,1,3,Dispensed\n"
       "A,2020-03-03,1,4,Dispensed\n",
       "March.csv: 3 rows that look like dispensings were passed over: line 3 (Pill ID \"\"), "
       "line 4 (Dispensed \"Dispensed\"), line 5 (Dispensed \"Dispensed\")",
       1},
      // A cell cannot close its own quotes or turn the text around it.
      {"quotes, backslashes and a bidi override",
       kHeader + "A,2020-03-01,1,\"0,5\"\"), line 99 (Dispensed \"\"7\"\n"
                 "A,2020-03-01,\xE2\x80\xAE\\9,1\n",
       "March.csv: 2 rows that look like dispensings were passed over: line 2 (Dispensed "
       "\"0,5\\\"), line 99 (Dispensed \\\"7\"), line 3 (Pill ID \"\\u{202E}\\\\9\")",
       0},
      {"control bytes and a long cell",
       kHeader + "A,2020-03-01,\x1b[2J\x07,1\nA," + std::string(70, '9') + "x,1,1\n",
       "March.csv: 2 rows that look like dispensings were passed over: line 2 (Pill ID "
       "\"^[[2J^G\"), line 3 (Period \"" +
           std::string(60, '9') + "\u2026\" (71 characters))",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t sales = 0;
    EXPECT_EQ(c.notice, noticeFor(c.report, &sales));
    EXPECT_EQ(c.sales, sales);
  }
}

TEST(PassedOverRows, RowsThatAreNoDispensingsAreNotReported) {
  const std::string reports[] = {
      // A totals line has no customer.
      kHeader + "Main St,2020-03-01,2245678,1\n,,,\"1,202.75\"\nTotal:,,,\n",
      "Rx,Customer,Period,Pill ID,Dispensed\n1,A,2020-03-01,1,1\nTotal,,,,1\n",
      // A totals line that names itself, with neither a DIN nor a date.
      kHeader + "Main St,2020-03-01,2245678,1\nTotal,,,n/a\nTotal for Main St,-,-,1\n",
      // A repeated header, a page footer: neither a DIN nor a date.
      kHeader + "A,2020-03-01,1,1\n" + kHeader + "A,2020-03-01,1,1\nPage 1 of 2,,,\n",
      // A customer of spaces is blank.
      kHeader + "  \t,2020-03-01,,1\n",
      // Before the header row nothing is a dispensing.
      "Main St,2020-13-01,2245678,1\n" + kHeader,
      kHeader,
  };
  for (const std::string& report : reports) {
    SCOPED_TRACE(report);
    EXPECT_EQ("", noticeFor(report));
  }
}

TEST(PassedOverRows, TheReportNameIsShownSafely) {
  PassedOverRows rows;
  const std::vector<std::string_view> cells = {"A", "2020-03-01", "", "1"};
  rows.consider(9, cells, ReportColumns{0, 1, 2, 3});
  EXPECT_EQ(
      "Ma^[]0;x^Grch.csv: 1 row that looks like a dispensing was passed over: line 9 "
      "(Pill ID \"\")",
      passedOverNotice("Ma\x1b]0;x\x07rch.csv", rows));
}

TEST(PassedOverRows, AReportWithoutADispensingIsRefusedWithTheRowsPassedOver) {
  PassedOverRows none;
  EXPECT_EQ("March.csv holds no dispensing", noDispensingRefusal("March.csv", none));
  PassedOverRows rows;
  const std::vector<std::string_view> cells = {"north", "13/04/2020", "2245678", "1"};
  rows.consider(2, cells, ReportColumns{0, 1, 2, 3});
  EXPECT_EQ(
      "Ma^[rch.csv holds no dispensing: 1 row that looks like a dispensing was passed over: "
      "line 2 (Period \"13/04/2020\")",
      noDispensingRefusal("Ma\x1brch.csv", rows));
}

}  // namespace
}  // namespace rxsplit
