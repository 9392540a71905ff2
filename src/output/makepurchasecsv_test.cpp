#include "output/makepurchasecsv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "output/getstores.h"
#include "output/makecsv.h"
#include "output/saletexts.h"
#ifndef _WIN32
#include "testing/filesizelimit.h"
#endif
#include "testing/salesfromtexts.h"
#include "testing/scratchdir.h"
#include "testing/systemtexts.h"
#include "testing/texts.h"
#include "testing/workingfiles.h"

namespace rxsplit {
namespace {

TEST(PurchaseFileNameTest, CleanedStoreNameFollowedBySuffix) {
  struct Case {
    const char* storeName;
    const char* fileName;
  };
  // Letters are lowered and digits kept; spaces, punctuation, path separators and the two bytes of
  // the accented letter are dropped. "../etc/passwd" thus becomes a plain name in the working
  // directory, and an empty name leaves the suffix alone.
  const Case cases[] = {
      {"North 5", "north5-purchases.csv"},
      {"42", "42-purchases.csv"},
      {"", "-purchases.csv"},
      {"Main St", "mainst-purchases.csv"},
      {"MAIN ST", "mainst-purchases.csv"},
      {" Main St. #4 ", "mainst4-purchases.csv"},
      {"../etc/passwd", "etcpasswd-purchases.csv"},
      {"Caf\xC3\xA9", "caf-purchases.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.storeName);
    EXPECT_EQ(c.fileName, purchaseFileName(c.storeName));
  }
}

TEST(PurchaseFilesTest, EachFileNameOnceAndEveryStoreItsFile) {
  const PurchaseFiles files = purchaseFiles({"Main St", "North 5", "MAIN ST", "", "north5", "-"});
  EXPECT_EQ(
      (std::vector<std::string>{"mainst-purchases.csv", "north5-purchases.csv", "-purchases.csv"}),
      files.names);
  const std::unordered_map<std::string, std::size_t> fileOfStore = {
      {"Main St", 0}, {"North 5", 1}, {"MAIN ST", 0}, {"", 2}, {"north5", 1}, {"-", 2}};
  EXPECT_EQ(fileOfStore, files.fileOfStore);
}

// Both header lines are written out here, so a renamed or reordered column in the output code
// shows up as a difference.
constexpr const char* kCentralHeader = "\"din\",\"filldate\",\"qty\",\"rx\",\"patientname\"\n";
constexpr const char* kPurchaseHeader =
    "\"Invoice\",\"DIN\",\"Pack Size\",\"Qty\",\"Invoice Date\"\n";

/// The writing steps of a run, in the driver's order.
class WriteRunTest : public ::testing::Test {
 protected:
  // Each test gets a new fixture object and with it a scratch directory of its own, so files from
  // one test cannot appear in another's directory().
  void SetUp() override { ASSERT_TRUE(scratch_.enter()); }

  // Passes no OutputSet, so each file is put in place by itself. A failure of the central file
  // returns before any purchase file is tried; a failed purchase file does not stop the ones after
  // it.
  static Error writeAll(const SalesList& sales) {
    if (Error err = MakeCSV(sales)) return err;
    return MakePurchaseFiles(sales, GetStores(sales));
  }

  /// Every entry of the working directory: a file's content, or "<dir>".
  static std::map<std::string, std::string> directory() {
    // The map sorts by name, which makes the comparison independent of the unspecified order in
    // which directory_iterator gives the entries.
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      std::string name = entry.path().filename().string();
      entries[name] = entry.is_directory() ? "<dir>" : readFile(entry.path());
    }
    return entries;
  }

  ScratchDir scratch_;
};

TEST_F(WriteRunTest, CentralFileAndOnePurchaseFilePerStore) {
  // Two stores have two sales each, with other stores' sales in between, so their rows must be
  // gathered from apart while keeping list order. 0.5 + 0.25 is an exact tie like 2.25, but its
  // even neighbour lies above: 0.75 gives 0.8 where 2.25 gives 2.2.
  const SalesList sales = salesFromTexts({
      {"North 5", "2020-04-09", 2245678, 30, "T100"},
      {"42", "2020-04-09", 2245678, 2.25, "T101"},
      {"North 5", "2020-04-10", 123, 0.5 + 0.25, "T102"},
      {"Main St", "2020-04-11", -7, 1234.5, "T103"},
      {"42", "2020-04-12", 99, 0.3 - 0.1 - 0.2, "T104"},
  });
  ASSERT_FALSE(writeAll(sales));
  const std::map<std::string, std::string> expected = {
      {"CentralSales.csv", std::string(kCentralHeader) +
                               "\"2245678\",\"2020-04-09\",\"30.0\",\"T100\",\"North 5\"\n"
                               "\"2245678\",\"2020-04-09\",\"2.2\",\"T101\",\"42\"\n"
                               "\"123\",\"2020-04-10\",\"0.8\",\"T102\",\"North 5\"\n"
                               "\"-7\",\"2020-04-11\",\"1234.5\",\"T103\",\"Main St\"\n"
                               "\"99\",\"2020-04-12\",\"-0.0\",\"T104\",\"42\"\n"},
      {"north5-purchases.csv", std::string(kPurchaseHeader) +
                                   "\"T100\",\"2245678\",\"1\",\"30.0\",\"2020-04-09\"\n"
                                   "\"T102\",\"123\",\"1\",\"0.8\",\"2020-04-10\"\n"},
      {"42-purchases.csv", std::string(kPurchaseHeader) +
                               "\"T101\",\"2245678\",\"1\",\"2.2\",\"2020-04-09\"\n"
                               "\"T104\",\"99\",\"1\",\"-0.0\",\"2020-04-12\"\n"},
      {"mainst-purchases.csv",
       std::string(kPurchaseHeader) + "\"T103\",\"-7\",\"1\",\"1234.5\",\"2020-04-11\"\n"},
  };
  EXPECT_EQ(expected, directory());
}

TEST_F(WriteRunTest, EmptySalesListGivesHeaderOnlyAndNoPurchaseFile) {
  // Without sales GetStores gives no stores, so MakePurchaseFiles has no file to write and returns
  // the empty Error.
  ASSERT_FALSE(writeAll(SalesList()));
  const std::map<std::string, std::string> expected = {{"CentralSales.csv", kCentralHeader}};
  EXPECT_EQ(expected, directory());
}

TEST_F(WriteRunTest, EmptyStoreNameGivesDashPurchases) {
  // The empty name cleans to nothing and still counts as a store: its two sales, T1 and T3, share
  // a file although a sale of store A lies between them.
  ASSERT_FALSE(writeAll(salesFromTexts({
      {"", "2020-01-01", 5, 1, "T1"},
      {"A", "2020-01-01", 5, 2, "T2"},
      {"", "2020-01-02", 6, 3, "T3"},
  })));
  EXPECT_EQ(std::string(kPurchaseHeader) +
                "\"T1\",\"5\",\"1\",\"1.0\",\"2020-01-01\"\n"
                "\"T3\",\"6\",\"1\",\"3.0\",\"2020-01-02\"\n",
            readFile("-purchases.csv"));
  EXPECT_EQ(std::string(kPurchaseHeader) + "\"T2\",\"5\",\"1\",\"2.0\",\"2020-01-01\"\n",
            readFile("a-purchases.csv"));
}

TEST_F(WriteRunTest, StoresWithTheSameFileNameShareOneFileInSalesOrder) {
  // Three spellings clean to "mainst", and "***" and "" both clean to nothing. The six store names
  // therefore give three purchase files, and a shared file follows the order of the sales list,
  // not one store after the other.
  const SalesList sales = salesFromTexts({
      {"Main St", "2020-01-01", 1, 1, "T1"},
      {"Other", "2020-01-01", 2, 2, "T2"},
      {"MAIN ST", "2020-01-01", 3, 3, "T3"},
      {"MainSt", "2020-01-01", 4, 4, "T4"},
      {"Main St", "2020-01-02", 5, 5, "T5"},
      {"***", "2020-01-01", 6, 6, "T6"},  // cleans to the empty name, like ""
      {"", "2020-01-01", 7, 7, "T7"},
  });
  ASSERT_FALSE(writeAll(sales));
  std::map<std::string, std::string> files = directory();
  // The central file and the three purchase files.
  EXPECT_EQ(4u, files.size());
  EXPECT_EQ(std::string(kPurchaseHeader) +
                "\"T1\",\"1\",\"1\",\"1.0\",\"2020-01-01\"\n"
                "\"T3\",\"3\",\"1\",\"3.0\",\"2020-01-01\"\n"
                "\"T4\",\"4\",\"1\",\"4.0\",\"2020-01-01\"\n"
                "\"T5\",\"5\",\"1\",\"5.0\",\"2020-01-02\"\n",
            files["mainst-purchases.csv"]);
  EXPECT_EQ(std::string(kPurchaseHeader) + "\"T2\",\"2\",\"1\",\"2.0\",\"2020-01-01\"\n",
            files["other-purchases.csv"]);
  EXPECT_EQ(std::string(kPurchaseHeader) +
                "\"T6\",\"6\",\"1\",\"6.0\",\"2020-01-01\"\n"
                "\"T7\",\"7\",\"1\",\"7.0\",\"2020-01-01\"\n",
            files["-purchases.csv"]);
}

TEST_F(WriteRunTest, SharedFileIsAttemptedOnce) {
  // Three stores map to the one file that cannot be created: one failure.
  std::filesystem::create_directory("mainst-purchases.csv");
  // If the file were tried once per store, the message would end in "(and 2 more purchase files
  // could not be written)"; the exact comparison below rules that out.
  Error err = writeAll(salesFromTexts({
      {"Main St", "2020-01-01", 1, 1, "T1"},
      {"MAIN ST", "2020-01-01", 3, 3, "T3"},
      {"MainSt", "2020-01-01", 4, 4, "T4"},
  }));
  ASSERT_TRUE(err);
  EXPECT_EQ("open mainst-purchases.csv: " + directoryInTheWayReason(), err.message());
}

TEST_F(WriteRunTest, ExistingLongerFilesAreEmptiedAndStaleFilesKept) {
  // 5000 bytes is longer than either new file, so any old text left behind the new content would
  // show in the comparison.
  const std::string old(5000, 'o');
  std::ofstream("CentralSales.csv") << old;
  std::ofstream("a-purchases.csv") << old;
  // No sale maps to this name, nor to March.csv below: a run replaces the files it writes and
  // leaves others in the directory as they are.
  std::ofstream("gone-purchases.csv") << old;
  std::ofstream("March.csv") << old;
  ASSERT_FALSE(writeAll(salesFromTexts({{"A", "2020-01-01", 1, 1, "T1"}})));
  const std::map<std::string, std::string> expected = {
      {"CentralSales.csv",
       std::string(kCentralHeader) + "\"1\",\"2020-01-01\",\"1.0\",\"T1\",\"A\"\n"},
      {"a-purchases.csv",
       std::string(kPurchaseHeader) + "\"T1\",\"1\",\"1\",\"1.0\",\"2020-01-01\"\n"},
      {"gone-purchases.csv", old},
      {"March.csv", old},
  };
  EXPECT_EQ(expected, directory());
}

TEST_F(WriteRunTest, StoreWithManyBlocksOfRows) {
  std::vector<SaleFields> fields;
  std::string expected = kPurchaseHeader;
  for (int i = 0; i < 600; ++i) {
    std::string n = std::to_string(i);
    // The two stores alternate, so each file takes every second sale, 300 rows in all. For even i
    // the quantity is a multiple of 0.5, for example 1.5 at i = 6, which one decimal shows
    // exactly.
    fields.push_back({i % 2 ? "Odd" : "Even", "2021-02-03", 1000 + i, i * 0.25, "T" + n});
    if (i % 2 == 0) {
      expected += "\"T" + n + "\",\"" + std::to_string(1000 + i) + "\",\"1\",\"" +
                  quantityText(i * 0.25) + "\",\"2021-02-03\"\n";
    }
  }
  // Makes sure that the one file checked fills the write buffer more than twice.
  ASSERT_GT(expected.size(), 2u * 4096);
  ASSERT_FALSE(writeAll(salesFromTexts(fields)));
  EXPECT_EQ(expected, readFile("even-purchases.csv"));
}

TEST_F(WriteRunTest, OnlyTheGivenStoresGetFiles) {
  const SalesList sales = salesFromTexts({
      {"A", "2020-01-01", 1, 1, "T1"},
      {"B", "2020-01-01", 2, 2, "T2"},
      {"b", "2020-01-01", 3, 3, "T3"},
  });
  // "b" would share the file of "B", but sales are chosen by exact store name before file names
  // come in, so T3 is left out. MakePurchaseFiles is called directly, hence no central file in the
  // expected map.
  ASSERT_FALSE(MakePurchaseFiles(sales, {"B"}));
  const std::map<std::string, std::string> expected = {
      {"b-purchases.csv",
       std::string(kPurchaseHeader) + "\"T2\",\"2\",\"1\",\"2.0\",\"2020-01-01\"\n"},
  };
  EXPECT_EQ(expected, directory());
}

TEST_F(WriteRunTest, FailedPurchaseFilesAreCountedAndTheOthersWritten) {
  struct Case {
    std::vector<std::string> blocked;  // directories in the way of these files
    std::string message;
  };
  // The third case lists its directories backwards: the message still names a-purchases.csv, since
  // the first failure follows the order of the stores, A to D. The count covers the failures after
  // the first, so three blocked files give "2 more".
  const Case cases[] = {
      {{"b-purchases.csv"}, "open b-purchases.csv: " + directoryInTheWayReason()},
      {{"b-purchases.csv", "d-purchases.csv"},
       "open b-purchases.csv: " + directoryInTheWayReason() +
           " (and 1 more purchase file could not be written)"},
      {{"d-purchases.csv", "b-purchases.csv", "a-purchases.csv"},
       "open a-purchases.csv: " + directoryInTheWayReason() +
           " (and 2 more purchase files could not be written)"},
  };
  const SalesList sales = salesFromTexts({
      {"A", "2020-01-01", 1, 1, "T1"},
      {"B", "2020-01-01", 2, 2, "T2"},
      {"C", "2020-01-01", 3, 3, "T3"},
      {"D", "2020-01-01", 4, 4, "T4"},
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Each case needs a directory of its own; the blocking directories and written files of the
    // case before would otherwise spoil the comparison.
    ScratchDir scratch;
    ASSERT_TRUE(scratch.enter());
    std::map<std::string, std::string> expected = {
        {"CentralSales.csv", std::string(kCentralHeader) +
                                 "\"1\",\"2020-01-01\",\"1.0\",\"T1\",\"A\"\n"
                                 "\"2\",\"2020-01-01\",\"2.0\",\"T2\",\"B\"\n"
                                 "\"3\",\"2020-01-01\",\"3.0\",\"T3\",\"C\"\n"
                                 "\"4\",\"2020-01-01\",\"4.0\",\"T4\",\"D\"\n"},
        {"a-purchases.csv",
         std::string(kPurchaseHeader) + "\"T1\",\"1\",\"1\",\"1.0\",\"2020-01-01\"\n"},
        {"b-purchases.csv",
         std::string(kPurchaseHeader) + "\"T2\",\"2\",\"1\",\"2.0\",\"2020-01-01\"\n"},
        {"c-purchases.csv",
         std::string(kPurchaseHeader) + "\"T3\",\"3\",\"1\",\"3.0\",\"2020-01-01\"\n"},
        {"d-purchases.csv",
         std::string(kPurchaseHeader) + "\"T4\",\"4\",\"1\",\"4.0\",\"2020-01-01\"\n"},
    };
    for (const std::string& name : c.blocked) {
      std::filesystem::create_directory(name);
      // Replaces the content expected for this file; the entries of unblocked files stay and must
      // be matched in full.
      expected[name] = "<dir>";
    }
    Error err = writeAll(sales);
    ASSERT_TRUE(err);
    EXPECT_EQ(c.message, err.message());
    // Files that come after a failed one must be there too: with b blocked, c and d are still
    // written.
    EXPECT_EQ(expected, directory());
  }
}

TEST_F(WriteRunTest, FailedWriteOfAPurchaseFileIsReturned) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file size limit to make a write fail";
#else
  // a-purchases.csv, of ten sales, outgrows a limit that b-purchases.csv,
  // of one, keeps within.
  std::vector<SaleFields> fields(10, SaleFields{"A", "2020-01-01", 1, 1234.5, "T1000"});
  // With the 49-byte header, ten rows of 38 bytes make 429 bytes for store A, over the limit of
  // 300; store B's single row of 32 bytes makes 81.
  fields.push_back({"B", "2020-01-01", 2, 2, "T2"});
  const SalesList sales = salesFromTexts(fields);
  const std::string b =
      std::string(kPurchaseHeader) + "\"T2\",\"2\",\"1\",\"2.0\",\"2020-01-01\"\n";
  // Declared outside the block so that the result outlives the limit object.
  Error err;
  {
    FileSizeLimit full(300);
    err = MakePurchaseFiles(sales, GetStores(sales));
  }
  ASSERT_TRUE(err);
  EXPECT_EQ("write a-purchases.csv: File too large", err.message());
  // B comes after A in the store order, so its complete file shows that a failed write does not
  // end the loop.
  EXPECT_EQ(b, readFile("b-purchases.csv"));
#endif
}

TEST_F(WriteRunTest, CentralFileThatCannotBeCreatedStopsBeforeAnyPurchaseFile) {
  // Blocks the first file of the run. Store A's purchase file could be created, so its absence
  // from the expected map shows that writeAll stopped at the central file.
  std::filesystem::create_directory("CentralSales.csv");
  Error err = writeAll(salesFromTexts({{"A", "2020-01-01", 1, 1, "T1"}}));
  ASSERT_TRUE(err);
  EXPECT_EQ("open CentralSales.csv: " + directoryInTheWayReason(), err.message());
  const std::map<std::string, std::string> expected = {{"CentralSales.csv", "<dir>"}};
  EXPECT_EQ(expected, directory());
}

}  // namespace
}  // namespace rxsplit
