#include "files/leftovers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "files/temporaryname.h"
#include "testing/scratchdir.h"
#include "testing/workingfiles.h"

namespace rxsplit {
namespace {

TEST(Leftovers, OnlyTemporariesOfTheOutputsAreRemoved) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.enter());
  const std::string longName(230, 'n');
  struct Case {
    std::string name;
    bool removed;
  };
  std::vector<Case> cases = {
      {".CentralSales.csv.a8Kx2Q", true},
      {".north-purchases.csv.000000", true},
      {".north-purchases.csv.ZZZZZZ", true},
      {temporaryNameBeside("", "CentralSales.csv", 7), true},
      // Names are cut to 200 bytes before the random part.
      {"." + longName.substr(0, 200) + ".Ab3dE9", true},
      // The outputs themselves and other files.
      {"CentralSales.csv", false},
      {"north-purchases.csv", false},
      {"March.csv", false},
      {".CentralSales.csv", false},
      // Close to the pattern, but not it.
      {".CentralSales.csv.a8Kx2", false},
      {".CentralSales.csv.a8Kx2Qz", false},
      {".CentralSales.csv.a8K-2Q", false},
      {".CentralSales.csv.a8K x2", false},
      {".CentralSales.csvXa8Kx2Q", false},
      {"CentralSales.csv.a8Kx2Q", false},
      {"..CentralSales.csv.a8Kx2Q", false},
      {".CentralSales.a8Kx2Q", false},
      {".CentralSales.csv.bak.a8Kx2Q", false},
      // A purchase file of a store that left the report: the program's own
      // pattern, whatever the store.
      {".south-purchases.csv.a8Kx2Q", true},
      {".-purchases.csv.a8Kx2Q", false},
      {".south-purchases.csv.bak.a8Kx2Q", false},
      // Another file's temporary.
      {".March.csv.a8Kx2Q", false},
      {"." + longName.substr(0, 199) + ".Ab3dE9", false},
  };
#ifndef _WIN32
  // Windows' names ignore case and drop a trailing dot: there these would be
  // names already in the table.
  cases.push_back({".centralsales.csv.a8Kx2Q", false});
  cases.push_back({".CentralSales.csv.", false});
#endif
  for (const Case& c : cases) std::ofstream(c.name) << "x";
  std::filesystem::create_directory(".CentralSales.csv.folder");

  removeLeftovers("", {"CentralSales.csv", "north-purchases.csv", longName});

  std::set<std::string> expected = {".CentralSales.csv.folder"};
  for (const Case& c : cases) {
    if (!c.removed) expected.insert(c.name);
  }
  EXPECT_EQ(expected, entries());
}

TEST(Leftovers, OnlyTheOwnPatternsWithoutOutputsAndInTheFolderGiven) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.enter());
  std::filesystem::create_directory("shared");
  for (const char* folder : {"", "shared/"}) {
    for (const char* name : {".CentralSales.csv.a8Kx2Q", ".north-purchases.csv.000000",
                             ".March.csv.a8Kx2Q", ".rxsplit.journal"}) {
      std::ofstream(std::string(folder) + name) << "x";
    }
  }
  removeLeftovers("shared/", {});
  EXPECT_EQ((std::set<std::string>{".March.csv.a8Kx2Q", ".rxsplit.journal"}), entries("shared"));
  EXPECT_EQ((std::set<std::string>{".CentralSales.csv.a8Kx2Q", ".north-purchases.csv.000000",
                                   ".March.csv.a8Kx2Q", ".rxsplit.journal", "shared"}),
            entries());
}

}  // namespace
}  // namespace rxsplit
