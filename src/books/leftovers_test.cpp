#include "books/leftovers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "books/swapjournal.h"
#include "books/temporaryname.h"
#include "output/outputnames.h"
#include "testing/scratchdir.h"
#include "testing/workingfiles.h"

namespace rxsplit {
namespace {

TEST(Leftovers, OnlyTheProgramsOwnTemporariesAreRemoved) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.enter());
  const std::string longStore = std::string(300, 'n') + "-purchases.csv";
  const std::string longLink = std::string(230, 'b') + " 2026.csv";
  struct Case {
    std::string name;
    bool removed;
  };
  std::vector<Case> cases = {
      {".CentralSales.csv.rxsplit-a8Kx2Q0z.tmp", true},
      {".north-purchases.csv.rxsplit-00000000.tmp", true},
      {temporaryNameBeside("", "CentralSales.csv", 7), true},
      // A purchase file of a store that left the report, whatever its
      // name's length, the empty store's too.
      {".south-purchases.csv.rxsplit-ZZZZZZZZ.tmp", true},
      {temporaryNameBeside("", longStore, 7), true},
      {".-purchases.csv.rxsplit-a8Kx2Q0z.tmp", true},
      // What a link of the outputs led to, named here.
      {".books 2026.csv.rxsplit-a8Kx2Q0z.tmp", true},
      {temporaryNameBeside("", longLink, 7), true},
      // The outputs themselves and the operator's files.
      {"CentralSales.csv", false},
      {"north-purchases.csv", false},
      {"March.csv", false},
      {".CentralSales.csv", false},
      {".CentralSales.csv.backup", false},
      {".north-purchases.csv.2026q4", false},
      {".CentralSales.csv.a8Kx2Q", false},
      // Close to the pattern, but not it.
      {".CentralSales.csv.rxsplit-a8Kx2Q0.tmp", false},
      {".CentralSales.csv.rxsplit-a8Kx2Q0zz.tmp", false},
      {".CentralSales.csv.rxsplit-a8Kx-Q0z.tmp", false},
      {".CentralSales.csv.rxsplit-a8Kx2Q0z.tmp.bak", false},
      {"CentralSales.csv.rxsplit-a8Kx2Q0z.tmp", false},
      {"..CentralSales.csv.rxsplit-a8Kx2Q0z.tmp", false},
      {".CentralSales.csv.bak.rxsplit-a8Kx2Q0z.tmp", false},
      {".south-purchases.csv.bak.rxsplit-a8Kx2Q0z.tmp", false},
      // Another file's temporary: no store gives these names.
      {".March.csv.rxsplit-a8Kx2Q0z.tmp", false},
      {".South-purchases.csv.rxsplit-a8Kx2Q0z.tmp", false},
      {".so uth-purchases.csv.rxsplit-a8Kx2Q0z.tmp", false},
      {".books 2027.csv.rxsplit-a8Kx2Q0z.tmp", false},
  };
  for (const Case& c : cases) std::ofstream(c.name) << "x";
  std::filesystem::create_directory(".CentralSales.csv.rxsplit-f01derAB.tmp");
  std::set<std::string> expected = {".CentralSales.csv.rxsplit-f01derAB.tmp"};
#ifndef _WIN32
  std::filesystem::create_symlink("March.csv", ".CentralSales.csv.rxsplit-1inkABCD.tmp");
  expected.insert(".CentralSales.csv.rxsplit-1inkABCD.tmp");
#endif

  removeLeftovers("", {isOutputName, {"books 2026.csv", longLink}});

  for (const Case& c : cases) {
    if (!c.removed) expected.insert(c.name);
  }
  EXPECT_EQ(expected, entries());
}

#ifndef _WIN32
TEST(Leftovers, AnotherUsersTemporaryIsLeft) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's temporary: only root can make one";
  ScratchDir scratch;
  ASSERT_TRUE(scratch.enter());
  const std::string mine = ".CentralSales.csv.rxsplit-a8Kx2Q0z.tmp";
  const std::string others = ".CentralSales.csv.rxsplit-0therABC.tmp";
  std::ofstream(mine) << "x";
  std::ofstream(others) << "x";
  ASSERT_EQ(0, ::chown(others.c_str(), 65534, 65534));
  removeLeftovers("", {isOutputName, {}});
  EXPECT_EQ(std::set<std::string>{others}, entries());
}
#endif

TEST(Leftovers, NothingWhileAJournalIsThereAndOnlyInTheFolderGiven) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.enter());
  std::filesystem::create_directory("shared");
  const std::vector<std::string> names = {".CentralSales.csv.rxsplit-a8Kx2Q0z.tmp",
                                          ".north-purchases.csv.rxsplit-00000000.tmp",
                                          ".March.csv.rxsplit-a8Kx2Q0z.tmp"};
  for (const char* folder : {"", "shared/"}) {
    for (const std::string& name : names) writeFile(folder + name, "x");
  }
  writeFile(kSwapJournalName, "x");
  removeLeftovers("", {isOutputName, {}});
  removeLeftovers("shared/", {isOutputName, {}});
  EXPECT_EQ((std::set<std::string>{".March.csv.rxsplit-a8Kx2Q0z.tmp"}), entries("shared"));
  std::set<std::string> here(names.begin(), names.end());
  here.insert(kSwapJournalName);
  here.insert("shared");
  EXPECT_EQ(here, entries());
}

}  // namespace
}  // namespace rxsplit
