/*
 * Checks temporaryNameBeside's layout, its distinct names over repeated calls and its length
 * limit.
 */
#include "files/temporaryname.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace rxsplit {
namespace {

TEST(TemporaryName, HiddenBesideTheFileAndDifferentEveryTime) {
  std::set<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    std::string name = temporaryNameBeside("", "CentralSales.csv", 42);
    // The dot, the 16 bytes of the base and the second dot make 18; six suffix characters bring
    // the name to 24.
    ASSERT_EQ(std::string(".CentralSales.csv."), name.substr(0, 18));
    ASSERT_EQ(24u, name.size());
    names.insert(name);
  }
  EXPECT_EQ(1000u, names.size());

  std::string nested = temporaryNameBeside("../books/", "north-purchases.csv", 42);
  EXPECT_EQ("../books/.north-purchases.csv.", nested.substr(0, 30));
}

TEST(TemporaryName, ALongNameIsCutToLeaveRoomForTheSuffix) {
  std::string name = temporaryNameBeside("", std::string(255, 'n'), 42);
  EXPECT_EQ("." + std::string(200, 'n') + ".", name.substr(0, 202));
  // 1 + 200 + 1 + 6 bytes.
  EXPECT_EQ(208u, name.size());
}

}  // namespace
}  // namespace rxsplit
