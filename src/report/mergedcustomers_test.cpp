#include "report/mergedcustomers.h"

#include <gtest/gtest.h>

#include <string>

#include "base/bytesource.h"
#include "process/secondthread.h"
#include "report/processfile.h"

namespace rxsplit {
namespace {

const std::string kHeader = "Customer,Period,Pill ID,Dispensed\n";

/// The report's rows, one a customer, each with its own DIN.
std::string reportOf(std::initializer_list<std::string> customers) {
  // Customers go in as raw CSV, so a cell with a comma must bring its own quotes.
  std::string report = kHeader;
  int din = 100;
  for (const std::string& customer : customers) {
    report += customer + ",2020-03-01," + std::to_string(din++) + ",1\n";
  }
  return report;
}

/// What `tell` says of the customers of `report`, the same on one thread and
/// two, whole and in small blocks.
template <typename Tell>
std::string toldOf(const std::string& report, Tell tell) {
  std::string notice;
  for (std::size_t blockSize : {CsvReader::kDefaultBlockSize, std::size_t{5}}) {
    for (const SecondThread& second : {SecondThread(false), SecondThread()}) {
      StringSource source(report);
      SalesList sales;
      MergedCustomers customers;
      Error err =
          processReport("March.csv", &source, &sales, blockSize, nullptr, second, &customers);
      EXPECT_FALSE(err) << err.message();
      const std::string told = tell(customers);
      if (blockSize == CsvReader::kDefaultBlockSize && !second.available()) notice = told;
      EXPECT_EQ(notice, told);
    }
  }
  return notice;
}

/// The notice of the customers that became one store.
std::string noticeFor(const std::string& report) {
  return toldOf(report, [](const MergedCustomers& customers) {
    return mergedCustomersNotice("March.csv", customers);
  });
}

/// The empty store name's notice.
std::string emptyNoticeFor(const std::string& report) {
  return toldOf(report, [](const MergedCustomers& customers) {
    return emptyStoreNameNotice("March.csv", customers, "-purchases.csv");
  });
}

TEST(MergedCustomers, CustomersWithAnEmptyStoreNameAreNamedAndCounted) {
  struct Case {
    std::string report;
    std::string notice;
  };
  const Case cases[] = {
      {reportOf({"North", "South"}), ""},
      {reportOf({"North", "\xE8\x8D\xAF\xE6\x88\xBF", "North"}),
       "March.csv: customer \"\xE8\x8D\xAF\xE6\x88\xBF\" gives an empty store name (no letter A "
       "to Z or digit): its sales are in -purchases.csv"},
      // The same customer again, or written with other punctuation, is one.
      {reportOf({"***", "North", "***", "-*-"}),
       "March.csv: customer \"***\" gives an empty store name (no letter A to Z or digit): its "
       "sales are in -purchases.csv"},
      {reportOf({"North", "\xE4\xB8\x80", "\xE4\xBA\x8C", "***", "\xE4\xB8\x80"}),
       "March.csv: 3 customers give an empty store name (no letter A to Z or digit), the first "
       "\"\xE4\xB8\x80\": their sales share -purchases.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    EXPECT_EQ(c.notice, emptyNoticeFor(c.report));
  }
}

TEST(MergedCustomers, CustomersThatBecomeOneStoreAreNamed) {
  struct Case {
    const char* what;
    std::string report;
    std::string notice;
  };
  // In the third report the store "Main St" has two pairs and the empty store name one; the
  // repeated "Ö Main St" adds nothing, so two are listed and one is counted. In the last, names
  // are cut to sixty shown characters: the escape character takes two of them as "^[", yet counts
  // once in the 72.
  const Case cases[] = {
      {"letters outside ASCII only", reportOf({"药房一", "药房二", "药房一"}),
       "March.csv: customers \"药房一\" and \"药房二\" give the same store name \"\": their sales "
       "are merged"},
      {"a letter outside ASCII dropped", reportOf({"Ωmega Pharmacy", "Main St", "mega Pharmacy"}),
       "March.csv: customers \"Ωmega Pharmacy\" and \"mega Pharmacy\" give the same store name "
       "\"mega Pharmacy\": their sales are merged"},
      {"two pairs, then the count",
       reportOf({"Å Main St", "Ä Main St", "Ö Main St", "药房一", "药房二", "Ö Main St"}),
       "March.csv: customers \"Å Main St\" and \"Ä Main St\" give the same store name \"Main St\", "
       "customers \"Å Main St\" and \"Ö Main St\" give the same store name \"Main St\", and 1 "
       "more: "
       "their sales are merged"},
      {"cells shown safely and cut",
       reportOf({"é\x1b" + std::string(70, 'x'), "è" + std::string(70, 'x')}),
       "March.csv: customers \"é^[" + std::string(57, 'x') + "\u2026\" (72 characters) and \"è" +
           std::string(59, 'x') + "\u2026\" (71 characters) give the same store name \"" +
           std::string(60, 'x') + "\u2026\" (70 characters): their sales are merged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.notice, noticeFor(c.report));
  }
}

// The first report's cells all reduce to the letters "mainst", so they count as one customer. In
// the second, the store name keeps its case, so three stores arise and none has a second cell.
TEST(MergedCustomers, CustomersThatDifferInCaseSpacesOrPunctuationAreNot) {
  const std::string reports[] = {
      reportOf({"Main St", "Main St.", " Main St ", "\"Main, St\"", "Main St"}),
      // Other case is another store: nothing is merged.
      reportOf({"Main St", "MAIN ST", "main st"}),
      reportOf({"药房一", "药房一", " 药房一."}),
  };
  for (const std::string& report : reports) {
    SCOPED_TRACE(report);
    EXPECT_EQ("", noticeFor(report));
  }
}

// The reader forgets the cells it has seen once it holds thousands; a pair
// seen again after that is still told once.
TEST(MergedCustomers, APairSeenAgainCountsOnce) {
  std::string report = reportOf({"药房一", "药房二"});
  for (int i = 0; i < 5000; ++i) report += "Store " + std::to_string(i) + ",2020-03-01,1,1\n";
  // The two cells return in reverse order. Neither may make a new pair, and the notice must still
  // name "药房一" first.
  report += "药房二,2020-03-01,1,1\n药房一,2020-03-01,1,1\n";
  EXPECT_EQ(
      "March.csv: customers \"药房一\" and \"药房二\" give the same store name \"\": their sales "
      "are merged",
      noticeFor(report));
}

}  // namespace
}  // namespace rxsplit
