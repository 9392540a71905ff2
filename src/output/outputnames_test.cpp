#include "output/outputnames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "books/fileidentity.h"
#include "output/makepurchasecsv.h"
#include "testing/scratchdir.h"

namespace rxsplit {
namespace {

class OutputNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failure here ends SetUp and skips the test body, so no file lands in the starting folder.
    ASSERT_TRUE(scratch_.enter());
    std::ofstream("March.csv") << "Customer,Period,Pill ID,Dispensed\n";
  }
  ScratchDir scratch_;
};

TEST_F(OutputNamesTest, PurchaseFileNamesMustFitTheFolder) {
  // "-purchases.csv" adds 14 bytes; the folder takes 255 (ext4, tmpfs).
  ASSERT_EQ(std::optional<std::size_t>(255), longestNameIn("."));
  struct Case {
    std::vector<std::string> stores;
    std::string error;
  };
  // 241 letters and the 14 added bytes make 255 and just fit; 242 make 256 and fail. "Main St"
  // passes first, so the loop must go on to the second store.
  const Case cases[] = {
      {{"Main St", std::string(241, 'S')}, ""},
      {{"Main St", std::string(242, 'S')},
       "store name \"" + std::string(60, 'S') +
           "\u2026\" (242 characters) makes a purchase file name too long for this folder"},
      {{std::string(10000, 'S')},
       "store name \"" + std::string(60, 'S') +
           "\u2026\" (10000 characters) makes a purchase file name too long for this folder"},
      // Spaces are dropped from the file name.
      {{std::string(241, 'S') + "   "}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(c.error, checkOutputNames("March.csv", c.stores).message());
  }
  // Checking writes nothing.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(std::vector<std::string>{"March.csv"}, names);
}

TEST_F(OutputNamesTest, NoOutputMayBeTheReport) {
  const std::string message =
      " would overwrite the report being read; rename the report and run again";
  struct Case {
    const char* what;
    std::string report;
    void (*arrange)();
    std::string error;
  };
  const Case cases[] = {
      {"the report is a purchase file", "north-purchases.csv",
       [] { std::filesystem::copy_file("March.csv", "north-purchases.csv"); },
       "north-purchases.csv" + message},
      {"CentralSales.csv is a hard link to the report", "March.csv",
       [] { std::filesystem::create_hard_link("March.csv", "CentralSales.csv"); },
       "CentralSales.csv" + message},
#ifndef _WIN32  // making a symbolic link takes a privilege on Windows
      {"a purchase file is a symbolic link to the report", "March.csv",
       [] { std::filesystem::create_symlink("March.csv", "north-purchases.csv"); },
       "north-purchases.csv" + message},
#endif
      {"a copy is another file", "March.csv",
       [] { std::filesystem::copy_file("March.csv", "north-purchases.csv"); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with neither output present, since copying or linking onto a name left by
    // the case before would throw. Removing a link leaves March.csv itself in place, and removing
    // a missing file is no error.
    std::filesystem::remove("CentralSales.csv");
    std::filesystem::remove("north-purchases.csv");
    c.arrange();
    EXPECT_EQ(c.error, checkOutputNames(c.report, {"Main St", "North"}).message());
  }
}

TEST(OutputNames, TheNamesOfTheOutputsAndNoOthers) {
  struct Case {
    std::string name;
    bool output;
  };
  const Case cases[] = {
      {"CentralSales.csv", true},
      {"north-purchases.csv", true},
      {"mainst4-purchases.csv", true},
      {"42-purchases.csv", true},
      {"-purchases.csv", true},  // the empty store's
      {std::string(300, 'n') + "-purchases.csv", true},
      {"centralsales.csv", false},
      {"CentralSales.csv.bak", false},
      {"North-purchases.csv", false},
      {"main st-purchases.csv", false},
      {"a.b-purchases.csv", false},
      {"../north-purchases.csv", false},
      {"north/x-purchases.csv", false},
      {"north-purchases.csv.tmp", false},
      {"north-purchases.CSV", false},
      {"purchases.csv", false},
      {"ledger.xlsx", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.output, isOutputName(c.name));
  }
  for (const char* store : {"Main St. #4", "North", "", "Ünïcode 7"}) {
    EXPECT_TRUE(isOutputName(purchaseFileName(store))) << store;
  }
}

}  // namespace
}  // namespace rxsplit
