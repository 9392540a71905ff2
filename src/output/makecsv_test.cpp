#include "output/makecsv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "testing/scratchdir.h"

namespace rxsplit {
namespace {

TEST(QuantityTextTest, OneDigitAfterThePointRoundedFromTheExactValue) {
  struct Case {
    double quantity;
    const char* text;
  };
  const Case cases[] = {
      {30, "30.0"},
      {1234.5, "1234.5"},
      {2.25, "2.2"},   // exact tie: even digit
      {0.75, "0.8"},   // exact tie: even digit
      {0.25, "0.2"},
      {-2.25, "-2.2"},
      {2.35, "2.4"},   // a little above 2.35
      {0.15, "0.1"},   // a little below 0.15
      {0.45, "0.5"},   // a little above 0.45
      {0.35, "0.3"},   // a little below 0.35
      {99.95, "100.0"},
      {0.5 + 0.25, "0.8"},
      {0.1 + 0.2, "0.3"},
      {0, "0.0"},
      {0.04, "0.0"},
      {5e-324, "0.0"},
      {1, "1.0"},
      {1e20, "100000000000000000000.0"},
      {1e15 + 0.5, "1000000000000000.5"},
      {9007199254740993.0, "9007199254740992.0"},
      // The sign stays on values that round to zero.
      {-0.0, "-0.0"},
      {-0.04, "-0.0"},
      {0.3 - 0.1 - 0.2, "-0.0"},
      {-0.05, "-0.1"},
      {-1234.56, "-1234.6"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.quantity) + " expecting " + c.text);
    EXPECT_EQ(c.text, quantityText(c.quantity));
  }
}

TEST(QuantityTextTest, LargestValueHasAllItsIntegerDigits) {
  std::string text = quantityText(std::numeric_limits<double>::max());
  EXPECT_EQ(311u, text.size());
  EXPECT_EQ("17976931348623157081", text.substr(0, 20));
  EXPECT_EQ("858368.0", text.substr(text.size() - 8));
  EXPECT_EQ("-" + text, quantityText(std::numeric_limits<double>::lowest()));
}

TEST(DinTextTest, DecimalDigitsWithoutLeadingZeros) {
  struct Case {
    std::int64_t din;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {2245678, "2245678"},
      {-5, "-5"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.din);
    EXPECT_EQ(c.text, dinText(c.din));
  }
}

std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr const char* kHeader = "\"din\",\"filldate\",\"qty\",\"rx\",\"patientname\"\n";

class MakeCSVTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.entered()); }
  ScratchDir scratch_;
};

TEST_F(MakeCSVTest, HeaderAndOneLinePerSaleInListOrder) {
  const SalesList sales = {
      {"North 5", "2020-04-09", 2245678, 30, "T1234"},
      {"Main St", "2020-04-09", 2245678, 2.25, "T99"},  // same DIN and day, other store
      {"", "2019-12-31", -42, 0.3 - 0.1 - 0.2, "T7"},   // empty store, negative DIN
      {"North 5", "0000-04-09", 0, 99.95, "T8"},
  };
  ASSERT_FALSE(MakeCSV(sales));
  EXPECT_EQ(std::string(kHeader) +
                "\"2245678\",\"2020-04-09\",\"30.0\",\"T1234\",\"North 5\"\n"
                "\"2245678\",\"2020-04-09\",\"2.2\",\"T99\",\"Main St\"\n"
                "\"-42\",\"2019-12-31\",\"-0.0\",\"T7\",\"\"\n"
                "\"0\",\"0000-04-09\",\"100.0\",\"T8\",\"North 5\"\n",
            readFile("CentralSales.csv"));
}

TEST_F(MakeCSVTest, EmptyListGivesTheHeaderLineAlone) {
  ASSERT_FALSE(MakeCSV({}));
  EXPECT_EQ(kHeader, readFile("CentralSales.csv"));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator("."), {}));
}

TEST_F(MakeCSVTest, ExistingLongerFileIsEmptiedFirst) {
  std::ofstream("CentralSales.csv") << std::string(10000, 'x') << "\n";
  ASSERT_FALSE(MakeCSV({{"A", "2020-01-01", 1, 1, "T1"}}));
  EXPECT_EQ(std::string(kHeader) + "\"1\",\"2020-01-01\",\"1.0\",\"T1\",\"A\"\n",
            readFile("CentralSales.csv"));
}

TEST_F(MakeCSVTest, ManyBlocksOfOutput) {
  SalesList sales;
  std::string expected = kHeader;
  for (int i = 0; i < 500; ++i) {
    std::string n = std::to_string(i);
    sales.push_back({"Store " + n, "2020-01-01", i, i + 0.5, "T" + n});
    expected += "\"" + n + "\",\"2020-01-01\",\"" + n + ".5\",\"T" + n + "\",\"Store " + n + "\"\n";
  }
  ASSERT_GT(expected.size(), 3u * 4096);
  ASSERT_FALSE(MakeCSV(sales));
  EXPECT_EQ(expected, readFile("CentralSales.csv"));
}

TEST_F(MakeCSVTest, FileThatCannotBeCreatedIsLeftAlone) {
  std::filesystem::create_directory("CentralSales.csv");
  Error err = MakeCSV({{"A", "2020-01-01", 1, 1, "T1"}});
  ASSERT_TRUE(err);
  EXPECT_EQ("open CentralSales.csv: Is a directory", err.message());
  EXPECT_TRUE(std::filesystem::is_directory("CentralSales.csv"));
}

TEST_F(MakeCSVTest, FailedWriteIsReturned) {
  std::filesystem::create_symlink("/dev/full", "CentralSales.csv");
  SalesList many(300, sale{"Store", "2020-01-01", 1, 1, "T1"});
  // A short output fails only at the last flush; a long one at a record.
  for (const SalesList& sales : {SalesList{}, many}) {
    SCOPED_TRACE(sales.size());
    Error err = MakeCSV(sales);
    ASSERT_TRUE(err);
    EXPECT_EQ("write CentralSales.csv: No space left on device", err.message());
  }
}

}  // namespace
}  // namespace rxsplit
