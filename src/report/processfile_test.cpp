#include "report/processfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "files/filesource.h"
#include "perioddate/perioddate.h"
#include "report/transactionnumbers.h"
#include "testing/processfile.h"
#include "testing/texts.h"
#include "text/visibletext.h"

namespace rxsplit {
namespace {

const std::string kTestData = (std::filesystem::path(__FILE__).parent_path() / "testdata").string();
const std::string kNoHeader =
    ": no header row naming the columns Customer, Period, Pill ID and Dispensed";

std::string describe(const std::string& store, const std::string& date, std::int64_t din,
                     double quantity, const std::string& rxNum) {
  char qty[64];
  std::snprintf(qty, sizeof qty, "%.17g", quantity);
  return store + "|" + date + "|" + std::to_string(din) + "|" + qty + "|" + rxNum;
}

std::vector<std::string> describe(const SalesList& sales) {
  std::vector<std::string> lines;
  for (const sale& s : sales) {
    lines.push_back(
        describe(sales.storeName(s), dayText(s.saleDate), s.din, s.quantity, rxNumText(s.rxNum)));
  }
  return lines;
}

/// A list that holds a sale already, to show that reading empties it.
SalesList staleList() {
  SalesList sales;
  sales.push_back(sale{sales.addStore("stale"), 0, 0, 0, TransactionNumber::whole(1)});
  return sales;
}

struct ReportCase {
  std::string name;
  std::string report;
  std::vector<std::string> sales;
  std::string error = "";
};

/// The rows passed over, as "LINE COLUMN CELL" each.
std::vector<std::string> describe(const PassedOverRows& rows) {
  std::vector<std::string> lines;
  for (const PassedOverRows::Row& row : rows.listed()) {
    lines.push_back(std::to_string(row.line) + " " + std::string(row.column) + " " + row.cell);
  }
  lines.push_back(std::to_string(rows.count()) + " in all");
  return lines;
}

// Read on this thread alone, and with records found on a second thread (in
// batches of a block, so a small block makes many).
void checkReport(const ReportCase& c) {
  SCOPED_TRACE(c.name);
  for (std::size_t blockSize : {CsvReader::kDefaultBlockSize, std::size_t{1}, std::size_t{7}}) {
    std::vector<std::string> passedOverAlone;
    for (const SecondThread& second : {SecondThread(false), SecondThread()}) {
      SCOPED_TRACE("block " + std::to_string(blockSize) +
                   (second.available() ? ", two threads" : ", one thread"));
      StringSource source(c.report);
      SalesList sales = staleList();
      PassedOverRows passedOver;
      Error err = processReport("March.csv", &source, &sales, blockSize, &passedOver, second);
      EXPECT_EQ(c.error, err.message());
      EXPECT_EQ(c.sales, describe(sales));
      if (!second.available()) {
        passedOverAlone = describe(passedOver);
      } else {
        EXPECT_EQ(passedOverAlone, describe(passedOver));
      }
    }
  }
}

TEST(ProcessReport, HeaderAndDataRecords) {
  const std::string header = "Customer,Period,Pill ID,Dispensed\n";
  const ReportCase cases[] = {
      {"one sale",
       header + "Main St,2020-03-01,2245678,1\n",
       {"Main St|2020-03-01|2245678|1|T19096178"}},
      {"rows that look like dispensings but do not convert are passed over",
       header + "Main St,2020-13-01,2245678,1\nMain St,2020-03-01,2245678,1\n"
                "Main St,2020-03-01,,1\nMain St,2020-03-01,2245678,0\n5,6,7,8\n",
       {"Main St|2020-03-01|2245678|1|T19096178"}},
      {"header names in any case, with punctuation, among other columns",
       "x,Dispensed 2,CUSTOMER,y,Pill ID,Period:\n1,2.5,Main St,2,02245678,2020-03-01\n",
       {"Main St|2020-03-01|2245678|2.5|T19096178"}},
      {"the last of several equal names sets the position",
       "Customer,Customer,Period,Pill ID,Dispensed\nOld,Main St,2020-03-01,2245678,1\n",
       {"Main St|2020-03-01|2245678|1|T19096178"}},
      {"store names are cleaned, then compared byte for byte",
       header + "Main St.,2020-03-01,2245678,1\nMain St,2020-03-01,2245678,2\n"
                "MAIN ST,2020-03-01,2245678,4\n",
       {"Main St|2020-03-01|2245678|3|T19096178", "MAIN ST|2020-03-01|2245678|4|T89326178"}},
      {"one day in different forms merges; another day is another sale",
       header + "Main St,2020-03-01,2245678,1\nMain St,2020/3/1,2245678,2\n"
                "Main St,20200301,2245678,4\nMain St,2020-03-02,2245678,8\n",
       {"Main St|2020-03-01|2245678|7|T19096178", "Main St|2020-03-02|2245678|8|T19096278"}},
      {"a DIN's leading zeros and sign do not make another key",
       header + "Main St,2020-03-01,02245678,1\nMain St,2020-03-01,+2245678,2\n",
       {"Main St|2020-03-01|2245678|3|T19096178"}},
      {"quantities are summed in report order",
       header + "a,2020-03-01,1,1e16\na,2020-03-01,1,1\na,2020-03-01,1,1\n",
       {"a|2020-03-01|1|10000000000000000|T26616101"}},
      {"a customer cell with nothing kept is the empty store",
       header + "***,2020-03-01,2245678,1\n,2020-03-01,2245678,2\n",
       {"|2020-03-01|2245678|3|T84276178"}},
      {"same base number: the later sale moves on",
       header + "abc,2020-03-01,2245678,1\nabc,2020-03-01,1111178,1\n"
                "Store 8124,2020-03-01,3333378,1\n",
       {"abc|2020-03-01|2245678|1|T17726178", "abc|2020-03-01|1111178|1|T17726179",
        "Store 8124|2020-03-01|3333378|1|T17726180"}},
      {"day 61 of two years",
       header + "Main St,2019-03-02,2245678,1\nMain St,2020-03-01,2245678,1\n",
       {"Main St|2019-03-02|2245678|1|T19096178", "Main St|2020-03-01|2245678|1|T19096179"}},
      {"a leading zero is kept when free and lost when moved on",
       header + "clinic,2021-01-05,1234567,1\nclinic,2021-01-05,7654567,1\n",
       {"clinic|2021-01-05|1234567|1|T0755567", "clinic|2021-01-05|7654567|1|T755568"}},
      {"one-digit and small negative DINs",
       header + "Main St,2020-03-01,7,1\nMain St,2020-03-01,-5,1\nMain St,2020-03-01,1107,1\n"
                "Main St,2020-03-01,-1105,1\n",
       {"Main St|2020-03-01|7|1|T19096107", "Main St|2020-03-01|-5|1|T190961-5",
        "Main St|2020-03-01|1107|1|T19096108", "Main St|2020-03-01|-1105|1|T19096105"}},
      {"a small negative DIN whose base number is taken counts from 0",
       header + "abc,2020-03-01,-5,1\nabc,2020-03-01,-5,1\nStore 8124,2020-03-01,-5,1\n"
                "abc,2020-03-01,1,1\n",
       {"abc|2020-03-01|-5|2|T177261-5", "Store 8124|2020-03-01|-5|1|T1",
        "abc|2020-03-01|1|1|T17726101"}},
      {"records that fail a conversion are skipped",
       header +
           "Main St,2020-03-01,,1\nMain St,2020-03-01, 2245678,1\nMain St,2020-03-01,2245678.0,1\n"
           "Main St,2020-03-01,\"2,245,678\",1\nMain St,2020-03-01,2245678,\nMain "
           "St,2020-03-01,2245678,12 \n"
           "Main St,2020-02-30,2245678,1\nMain St,,2245678,1\nTotal,,,99\n",
       {}},
      {"a record before the header is never a data record",
       "Main St,2020-03-01,2245678,1\n" + header,
       {}},
      {"a repeated header moves the columns",
       header + "Main St,2020-03-01,2245678,1\nDispensed,Pill ID,Period,Customer\n"
                "2,2245678,2020-03-01,Main St\n",
       {"Main St|2020-03-01|2245678|3|T19096178"}},
      {"a failed record that names one column moves that column alone",
       "Customer,Period,Pill ID,Dispensed,Note\nMain St,2020-03-01,2245678,1,x\n"
       "x,y,z,w,Dispensed\nMain St,2020-03-01,2245678,w,2\n",
       {"Main St|2020-03-01|2245678|3|T19096178"}},
      {"a report that ends after its header", header, {}},
      {"CRLF and quoted cells",
       "\"Customer\",\"Period\",\"Pill ID\",\"Dispensed\"\r\n\"Main, "
       "St\",\"2020-03-01\",\"2245678\",\"1,500\"\r\n",
       {"Main St|2020-03-01|2245678|1500|T19096178"}},
      {"a byte-order mark before an unquoted header",
       "\xEF\xBB\xBF" + header + "Main St,2020-03-01,2245678,1\n",
       {"Main St|2020-03-01|2245678|1|T19096178"}},
      {"a byte-order mark before a quoted header",
       "\xEF\xBB\xBF\"Customer\",Period,Pill ID,Dispensed\nMain St,2020-03-01,2245678,1\n",
       {"Main St|2020-03-01|2245678|1|T19096178"}},
  };
  for (const ReportCase& c : cases) checkReport(c);
}

TEST(ProcessReport, NoHeaderRow) {
  const ReportCase cases[] = {
      {"empty", "", {}, "March.csv is empty: export the report again"},
      {"empty lines only", "\n\r\n\n", {}, "March.csv" + kNoHeader},
      {"no header", "Main St,2020-03-01,2245678,1\n", {}, "March.csv" + kNoHeader},
      {"a quantity column headed Qty Dispensed",
       "Customer,Period,Pill ID,Qty Dispensed\nMain St,2020-03-01,2245678,1\n",
       {},
       "March.csv" + kNoHeader},
      {"a name with an accented letter",
       "Customer,P\xC3\xA9riode,Pill ID,Dispensed\nMain St,2020-03-01,2245678,1\n",
       {},
       "March.csv" + kNoHeader},
      {"the four names spread over two records",
       "Customer,Period,x,y\nx,y,Pill ID,Dispensed\nMain St,2020-03-01,2245678,1\n",
       {},
       "March.csv" + kNoHeader},
  };
  for (const ReportCase& c : cases) checkReport(c);
}

std::string utf16(std::string_view text) {
  std::string out = "\xFF\xFE";
  for (char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

TEST(ProcessReport, FilesThatAreNoCsvTextAreToldAsWhatTheyAre) {
  const std::string header = "Customer,Period,Pill ID,Dispensed\n";
  const ReportCase cases[] = {
      {"a workbook",
       std::string("PK\x03\x04\x14\0\x06\0\"x\"\n", 12),
       {},
       "March.csv is a workbook, not CSV text: save it as CSV"},
      {"an old workbook",
       std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10),
       {},
       "March.csv is a workbook, not CSV text: save it as CSV"},
      // Its header is found (the letters are there), its rows give no sale.
      {"UTF-16 text",
       utf16(header + "Main St,2020-03-01,2245678,1\n"),
       {},
       "March.csv is UTF-16 text: save it as CSV UTF-8"},
      {"UTF-16 text without a line end",
       utf16("Customer,Period,Pill ID,Dispensed"),
       {},
       "March.csv is UTF-16 text: save it as CSV UTF-8"},
      {"semicolons, one cell a record",
       "Customer;Period;Pill ID;Dispensed\nMain St;2020-03-01;2245678;1\n",
       {},
       "March.csv has its cells separated by semicolons: save it as CSV with commas"},
      {"semicolons and a decimal comma",
       "Report\n\"Customer\";\"Period\";\"Pill ID\";\"Dispensed\"\nMain "
       "St;2020-03-01;2245678;1,5\n",
       {},
       "March.csv has its cells separated by semicolons: save it as CSV with commas"},
      // CSV faults in CSV text keep their own texts.
      {"a record with a cell too many",
       header + "Main St,2020-03-01,2245678,1,5\n",
       {},
       "March.csv: line 2: record has 5 cells, expected 4"},
      {"semicolons inside cells",
       "Customer,Period,Pill ID,Dispensed\na;b,\"x\"y,1,2\n",
       {},
       "March.csv: line 2, column 8: text after closing \" in quoted field"},
  };
  for (const ReportCase& c : cases) checkReport(c);
}

TEST(ProcessReport, DatesWrittenDayFirstAreRefusedRatherThanMisdated) {
  const std::string header = "Customer,Period,Pill ID,Dispensed\n";
  std::string many = header;
  for (int i = 0; i < 2000; ++i) many += "Main St,03/04/2020,2245678,1\n";
  const ReportCase cases[] = {
      {"the day above 12 after an ambiguous date",
       header + "Main St,03/04/2020,2245678,1\nMain St,13/04/2020,2245678,1\n",
       {"Main St|2020-03-04|2245678|1|T19096478"},
       "March.csv: line 3: the dates are written day first (\"13/04/2020\") and would be "
       "misdated; export the report with year-month-day dates"},
      {"the day above 12 far into the report, read on either thread",
       many + "Main St,13/04/2020,2245678,1\nMain St,14/04/2020,2245678,1\n",
       {"Main St|2020-03-04|2245678|2000|T19096478"},
       "March.csv: line 2002: the dates are written day first (\"13/04/2020\") and would be "
       "misdated; export the report with year-month-day dates"},
      {"month first with a day above 12",
       header + "Main St,03/04/2020,2245678,1\nMain St,04/13/2020,2245678,1\n",
       {"Main St|2020-03-04|2245678|1|T19096478", "Main St|2020-04-13|2245678|1|T190910478"}},
      {"month first with a slip written day first",
       header + "Main St,03/04/2020,2245678,1\nMain St,04/13/2020,2245678,1\n"
                "Main St,13/04/2020,2245678,1\n",
       {"Main St|2020-03-04|2245678|1|T19096478", "Main St|2020-04-13|2245678|1|T190910478"}},
      {"ISO dates beside a day-first one",
       header + "Main St,2020-03-04,2245678,1\nMain St,13/04/2020,2245678,1\n",
       {"Main St|2020-03-04|2245678|1|T19096478"}},
  };
  for (const ReportCase& c : cases) checkReport(c);
}

TEST(ProcessReport, CsvErrorsKeepWhatWasRead) {
  const ReportCase cases[] = {
      {"ragged record",
       "Customer,Period,Pill ID,Dispensed\nMain St,2020-03-01,2245678,1\nMain St,2020-03-01\n",
       {"Main St|2020-03-01|2245678|1|T19096178"},
       "March.csv: line 3: record has 2 cells, expected 4"},
      {"bare quote",
       "Customer,Period,Pill ID,Dispensed\nMain St,2020-03-01,2245678,1\"\n",
       {},
       "March.csv: line 2, column 29: bare \" in unquoted field"},
  };
  for (const ReportCase& c : cases) checkReport(c);
}

TEST(ProcessFile, OnlyCsvNamesAreRead) {
  const std::string names[] = {"March.CSV", "March.csv.bak", "March",      "March.csv/x",
                               "March.cs",  "March.xlsx",    "x.csv/March"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    SalesList sales = staleList();
    EXPECT_EQ("Unknown error occurred during file processing", ProcessFile(name, &sales).message());
    EXPECT_TRUE(sales.empty());
  }
}

TEST(ProcessFile, OpenFailure) {
  const std::string missing = kTestData + "/missing.csv";
  // The file layer's own words, which are the system's (files/filesource.h).
  FileSource probe;
  const std::string opening = probe.open(missing).message();
  ASSERT_EQ("open " + missing + ": ", opening.substr(0, missing.size() + 7));
  SalesList sales = staleList();
  EXPECT_EQ(opening, ProcessFile(missing, &sales).message());
  EXPECT_TRUE(sales.empty());
}

struct FileCase {
  std::string file;
  std::vector<std::string> sales;
  std::string error;  // after the file's path, as messages show it
};

TEST(ProcessFile, Reports) {
  const FileCase cases[] = {
      {"report_titles.csv",
       {"Main St|2020-03-01|2245678|1235.5|T19096178", "MAIN ST|2020-03-01|2245678|2|T89326178",
        "Main St|2020-03-02|2245678|3|T19096278", "Main St|2020-03-01|1111178|4|T19096179"},
       ""},
      {"report_bom_quoted.csv", {"Main St|2020-03-01|2245678|1|T19096178"}, ""},
      {"report_header_only.csv", {}, ""},
      // Whatever was read before a CSV error is dropped.
      {"report_inch_mark.csv", {}, ": line 3, column 35: bare \" in unquoted field"},
      {"report_short_title.csv", {}, ": line 2: record has 4 cells, expected 1"},
      {"report_empty.csv", {}, " is empty: export the report again"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = kTestData + "/" + c.file;
    SalesList sales = staleList();
    Error err = ProcessFile(path, &sales);
    // A long path is cut in the message as in every other, wherever the checkout lives.
    EXPECT_EQ(c.error.empty() ? "" : visibleName(path) + c.error, err.message());
    EXPECT_EQ(c.sales, describe(sales));
  }
}

// The merge and the numbering as written: walk every sale for each record
// and every given number for each candidate.
std::vector<std::string> salesByWalking(const std::vector<std::vector<std::string>>& records) {
  struct TextSale {
    std::string storeName, saleDate;
    std::int64_t din;
    double quantity;
    std::string rxNum;
  };
  std::vector<TextSale> sales;
  for (const auto& r : records) {
    const std::string& store = r[0];
    auto date = parsePeriodDate(r[1]);
    std::int64_t din = std::stoll(r[2]);
    double qty = std::stod(r[3]);
    std::string dateText = periodDateText(*date);
    bool found = false;
    for (TextSale& s : sales) {
      if (s.din == din && s.storeName == store && s.saleDate == dateText) {
        s.quantity += qty;
        found = true;
      }
    }
    if (found) continue;
    std::string txNum;
    EXPECT_FALSE(storeInvoiceBaseText(din, *date, store, &txNum));
    for (bool needsReview = true; needsReview;) {
      bool foundTxNum = false;
      for (const TextSale& s : sales) foundTxNum = foundTxNum || s.rxNum == "T" + txNum;
      if (foundTxNum) {
        std::int64_t intTx = txNum.find('-') == std::string::npos ? std::stoll(txNum) : 0;
        txNum = std::to_string(intTx + 1);
      }
      needsReview = foundTxNum;
    }
    sales.push_back(TextSale{store, dateText, din, qty, "T" + txNum});
  }
  std::vector<std::string> lines;
  lines.reserve(sales.size());
  for (const TextSale& s : sales) {
    lines.push_back(describe(s.storeName, s.saleDate, s.din, s.quantity, s.rxNum));
  }
  return lines;
}

// Many DINs of one store and day ending in the same two digits: the numbers
// moved on run into the following days' base numbers, which move on in turn.
TEST(ProcessReport, LongCollisionRunsAsWalkingTheList) {
  std::vector<std::vector<std::string>> records;
  std::string report = "Customer,Period,Pill ID,Dispensed\n";
  for (int i = 0; i < 300; ++i) {
    std::string store = i % 7 == 0 ? "Store 8124" : "abc";
    std::string date = i % 3 == 0 ? "2020-03-02" : (i % 11 == 0 ? "2020-03-03" : "2020-03-01");
    std::string din = std::to_string((i % 150) * 100 + (i % 13 == 0 ? 79 : 78));
    if (i % 17 == 0) din = "-" + std::to_string(i % 10);
    std::string qty = std::to_string(i % 5) + ".25";
    records.push_back({store, date, din, qty});
    report += store + "," + date + "," + din + "," + qty + "\n";
  }
  StringSource source(report);
  SalesList sales;
  ASSERT_FALSE(processReport("March.csv", &source, &sales));
  EXPECT_EQ(salesByWalking(records), describe(sales));
}

// Enough stores, days and DINs that the sale index and the table of taken
// numbers grow several times while records keep merging into older sales.
TEST(ProcessReport, ManySalesAsWalkingTheList) {
  std::vector<std::vector<std::string>> records;
  std::string report = "Customer,Period,Pill ID,Dispensed\n";
  for (int i = 0; i < 2400; ++i) {
    int key = i % 4 == 3 ? i / 2 : i;  // every fourth record repeats an earlier key
    std::string store = "Store " + std::to_string(key % 37);
    char date[16];
    std::snprintf(date, sizeof date, "2020-%02d-%02d", 1 + key % 11, 1 + key * 7 % 28);
    std::string din = std::to_string(2200000 + key % 211 * 100 + key % 3);
    std::string qty = std::to_string(i % 7) + ".5";
    records.push_back({store, date, din, qty});
    report += store + "," + date + "," + din + "," + qty + "\n";
  }
  for (const SecondThread& second : {SecondThread(false), SecondThread()}) {
    SCOPED_TRACE(second.available() ? "two threads" : "one thread");
    StringSource source(report);
    SalesList sales;
    ASSERT_FALSE(processReport("March.csv", &source, &sales, 4096, nullptr, second));
    EXPECT_GT(sales.size(), 1500u);
    EXPECT_EQ(salesByWalking(records), describe(sales));
  }
}

}  // namespace
}  // namespace rxsplit
