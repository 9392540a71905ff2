#include "output/makecsv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#ifndef _WIN32
#include "testing/filesizelimit.h"
#endif
#include "testing/salesfromtexts.h"
#include "testing/scratchdir.h"
#include "testing/systemtexts.h"
#include "testing/workingfiles.h"

namespace rxsplit {
namespace {

constexpr const char* kHeader = "\"din\",\"filldate\",\"qty\",\"rx\",\"patientname\"\n";

class MakeCSVTest : public ::testing::Test {
 protected:
  // The file names are relative, so a test must not go on unless the scratch directory was
  // entered.
  void SetUp() override { ASSERT_TRUE(scratch_.enter()); }
  ScratchDir scratch_;
};

TEST_F(MakeCSVTest, HeaderAndOneLinePerSaleInListOrder) {
  // The quantities probe rounding to one decimal: 2.25 is an exact tie and goes to the even digit,
  // 2.2; 99.95 carries over to 100.0; 0.3 - 0.1 - 0.2 leaves a tiny negative remainder, which
  // keeps its sign as -0.0.
  const SalesList sales = salesFromTexts({
      {"North 5", "2020-04-09", 2245678, 30, "T1234"},
      {"Main St", "2020-04-09", 2245678, 2.25, "T99"},  // same DIN and day, other store
      {"", "2019-12-31", -42, 0.3 - 0.1 - 0.2, "T7"},   // empty store, negative DIN
      {"North 5", "0000-04-09", 0, 99.95, "T8"},
  });
  ASSERT_FALSE(MakeCSV(sales));
  EXPECT_EQ(std::string(kHeader) +
                "\"2245678\",\"2020-04-09\",\"30.0\",\"T1234\",\"North 5\"\n"
                "\"2245678\",\"2020-04-09\",\"2.2\",\"T99\",\"Main St\"\n"
                "\"-42\",\"2019-12-31\",\"-0.0\",\"T7\",\"\"\n"
                "\"0\",\"0000-04-09\",\"100.0\",\"T8\",\"North 5\"\n",
            readFile("CentralSales.csv"));
}

TEST_F(MakeCSVTest, AStoreNameThatIsNotPlainIsQuotedInEveryLine) {
  // Names the reader makes are plain; a list made otherwise is written in
  // the quoted form all the same.
  const SalesList sales = salesFromTexts({
      {"North 5", "2020-04-09", 1, 1, "T1"},
      {"Say \"hi\"", "2020-04-09", 2, 2, "T2"},
      {"Caf\xC3\xA9\xFF", "2020-04-09", 3, 3, "T3"},
  });
  ASSERT_FALSE(MakeCSV(sales));
  EXPECT_EQ(std::string(kHeader) +
                "\"1\",\"2020-04-09\",\"1.0\",\"T1\",\"North 5\"\n"
                "\"2\",\"2020-04-09\",\"2.0\",\"T2\",\"Say \"\"hi\"\"\"\n"
                "\"3\",\"2020-04-09\",\"3.0\",\"T3\",\"Caf\xC3\xA9\xEF\xBF\xBD\"\n",
            readFile("CentralSales.csv"));
}

TEST_F(MakeCSVTest, EmptyListGivesTheHeaderLineAlone) {
  ASSERT_FALSE(MakeCSV(SalesList()));
  EXPECT_EQ(kHeader, readFile("CentralSales.csv"));
  // A single directory entry also shows that no temporary was left beside the finished file.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator("."), {}));
}

TEST_F(MakeCSVTest, ExistingLongerFileIsEmptiedFirst) {
  std::ofstream("CentralSales.csv") << std::string(10000, 'x') << "\n";
  ASSERT_FALSE(MakeCSV(salesFromTexts({{"A", "2020-01-01", 1, 1, "T1"}})));
  EXPECT_EQ(std::string(kHeader) + "\"1\",\"2020-01-01\",\"1.0\",\"T1\",\"A\"\n",
            readFile("CentralSales.csv"));
}

TEST_F(MakeCSVTest, ManyBlocksOfOutput) {
  std::vector<SaleFields> fields;
  std::string expected = kHeader;
  for (int i = 0; i < 500; ++i) {
    std::string n = std::to_string(i);
    // i + 0.5 is exact in binary, so the text ends in ".5" without rounding.
    fields.push_back({"Store " + n, "2020-01-01", i, i + 0.5, "T" + n});
    expected += "\"" + n + "\",\"2020-01-01\",\"" + n + ".5\",\"T" + n + "\",\"Store " + n + "\"\n";
  }
  // Guards the test itself: the output must fill the 4096-byte buffer more than three times.
  ASSERT_GT(expected.size(), 3u * 4096);
  ASSERT_FALSE(MakeCSV(salesFromTexts(fields)));
  EXPECT_EQ(expected, readFile("CentralSales.csv"));
}

TEST_F(MakeCSVTest, FileThatCannotBeCreatedIsLeftAlone) {
  // A directory of the same name makes the creation fail.
  std::filesystem::create_directory("CentralSales.csv");
  Error err = MakeCSV(salesFromTexts({{"A", "2020-01-01", 1, 1, "T1"}}));
  ASSERT_TRUE(err);
  EXPECT_EQ("open CentralSales.csv: " + directoryInTheWayReason(), err.message());
  EXPECT_TRUE(std::filesystem::is_directory("CentralSales.csv"));
}

TEST_F(MakeCSVTest, FailedWriteIsReturned) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file size limit to make a write fail";
#else
  // 300 records of 36 bytes overflow the buffer within the loop, while the header alone, 42 bytes,
  // stays buffered until finish.
  std::vector<SaleFields> many(300, SaleFields{"Store", "2020-01-01", 1, 1, "T1"});
  // A short output fails only at the last flush; a long one at a record.
  for (const std::vector<SaleFields>& fields : {std::vector<SaleFields>{}, many}) {
    SCOPED_TRACE(fields.size());
    FileSizeLimit full(10);
    Error err = MakeCSV(salesFromTexts(fields));
    ASSERT_TRUE(err);
    EXPECT_EQ("write CentralSales.csv: File too large", err.message());
  }
#endif
}

}  // namespace
}  // namespace rxsplit
