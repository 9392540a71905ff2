#include "report/quantitysums.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "base/bytesource.h"
#include "report/processfile.h"
#include "testing/salesfromtexts.h"

namespace rxsplit {
namespace {

TEST(QuantitySums, ASumBeyondTheLargestNumberFailsTheReport) {
  const std::string header = "Customer,Period,Pill ID,Dispensed\n";
  struct Case {
    std::string report;
    std::string error;
  };
  // In the first case both DIN spellings give 2245678, so the rows merge and 1e308 + 1e308 passes
  // the largest double, about 1.8e308. The second overflows towards minus infinity.
  const Case cases[] = {
      {header + "Main St.,2020-03-01,1,1\nMain St,2020-03-02,02245678,1e308\n"
                "Main St,2020-03-02,2245678,1e308\n",
       "March.csv: the quantities of store \"Main St\", DIN 2245678, day 2020-03-02 add up "
       "beyond the largest number"},
      {header + "B,2020-03-01,-7,-1.7e308\nB,2020-03-01,-7,-1.7e308\n",
       "March.csv: the quantities of store \"B\", DIN -7, day 2020-03-01 add up beyond the "
       "largest number"},
      // Large, but within range at every step, in report order: no error.
      {header + "B,2020-03-01,7,1e308\nB,2020-03-01,7,-1e308\nB,2020-03-01,7,1e308\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    StringSource source(c.report);
    SalesList sales;
    EXPECT_EQ(c.error, processReport("March.csv", &source, &sales).message());
  }
}

// The infinity is put straight into the list, so no reader or merging is involved.
TEST(QuantitySums, LongStoreNamesAreCut) {
  SalesList sales = salesFromTexts(
      {{std::string(100, 'S'), "2020-03-01", 7, std::numeric_limits<double>::infinity(), "T1"}});
  EXPECT_EQ("March.csv: the quantities of store \"" + std::string(60, 'S') +
                "\u2026\" (100 characters), DIN 7, day 2020-03-01 add up beyond the largest number",
            checkQuantitySums("March.csv", sales).message());
}

}  // namespace
}  // namespace rxsplit
