#include "books/temporaryname.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace rxsplit {
namespace {

TEST(TemporaryName, HiddenBesideTheFileMarkedAndDifferentEveryTime) {
  std::set<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    std::string name = temporaryNameBeside("", "CentralSales.csv", 42);
    ASSERT_EQ(".CentralSales.csv.rxsplit-", name.substr(0, 26));
    ASSERT_EQ(".tmp", name.substr(34));
    ASSERT_EQ(38u, name.size());
    ASSERT_TRUE(isTemporaryNameOf(name, "CentralSales.csv")) << name;
    names.insert(name);
  }
  EXPECT_EQ(1000u, names.size());

  std::string nested = temporaryNameBeside("../books/", "north-purchases.csv", 42);
  EXPECT_EQ("../books/.north-purchases.csv.rxsplit-", nested.substr(0, 38));
  EXPECT_TRUE(isTemporaryNameOf(nested.substr(9), "north-purchases.csv"));
}

TEST(TemporaryName, ALongNameKeepsItsEndThroughTheCut) {
  const std::string store(300, 's');
  const std::string file = store + "-purchases.csv";
  const std::string name = temporaryNameBeside("", file, 42);
  const std::string cut = std::string(180, 's') + std::string(6, 's') + "-purchases.csv";
  EXPECT_EQ(cut, baseInTemporaryName(file));
  EXPECT_EQ("." + cut + ".rxsplit-", name.substr(0, 210));
  EXPECT_EQ(222u, name.size());  // fits the 255 bytes of a name
  EXPECT_TRUE(isTemporaryNameOf(name, file));
  EXPECT_EQ(std::optional<std::string_view>(cut), baseOfTemporaryName(name));

  const std::string longest(200, 'n');
  EXPECT_EQ(longest, baseInTemporaryName(longest));
  EXPECT_EQ(std::string(180, 'n') + std::string(20, 'x'),
            baseInTemporaryName(std::string(180, 'n') + "cut" + std::string(20, 'x')));
}

TEST(TemporaryName, OnlyThePatternGivesItsBase) {
  struct Case {
    std::string entry;
    std::optional<std::string> base;
  };
  const Case cases[] = {
      {".CentralSales.csv.rxsplit-a8Kx2Q0z.tmp", "CentralSales.csv"},
      {".x.rxsplit-00000000.tmp", "x"},
      {"..rxsplit-00000000.tmp", std::nullopt},  // no base
      {".CentralSales.csv.rxsplit-a8Kx2Q0.tmp", std::nullopt},
      {".CentralSales.csv.rxsplit-a8Kx2Q0zz.tmp", std::nullopt},
      {".CentralSales.csv.rxsplit-a8Kx-Q0z.tmp", std::nullopt},
      {".CentralSales.csv.rxsplit-a8Kx2Q0z.tm", std::nullopt},
      {".CentralSales.csv.rxsplit-a8Kx2Q0z.tmpx", std::nullopt},
      {".CentralSales.csv.rxsplit_a8Kx2Q0z.tmp", std::nullopt},
      {"CentralSales.csv.rxsplit-a8Kx2Q0z.tmp", std::nullopt},
      {".CentralSales.csv.a8Kx2Q", std::nullopt},  // what no release of ours makes
      {".CentralSales.csv.backup", std::nullopt},
      {".north-purchases.csv.2026q4", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const auto base = baseOfTemporaryName(c.entry);
    EXPECT_EQ(c.base, base ? std::optional<std::string>(*base) : std::nullopt);
  }
  EXPECT_FALSE(isTemporaryNameOf(".CentralSales.csv.rxsplit-a8Kx2Q0z.tmp", "a-purchases.csv"));
}

}  // namespace
}  // namespace rxsplit
