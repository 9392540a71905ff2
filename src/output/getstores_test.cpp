#include "output/getstores.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/salesfromtexts.h"

namespace rxsplit {
namespace {

TEST(GetStoresTest, DistinctNamesInOrderOfFirstAppearance) {
  struct Case {
    std::vector<std::string> saleStores;  // the storeName of each sale, in list order
    std::vector<std::string> stores;
  };
  const Case cases[] = {
      {{}, {}},
      {{"North 5"}, {"North 5"}},
      {{"B", "A", "B", "C", "A"}, {"B", "A", "C"}},
      // Compared byte for byte: case and spaces count.
      {{"Main St", "MAIN ST", "MainSt", "Main St"}, {"Main St", "MAIN ST", "MainSt"}},
      {{"A", "A "}, {"A", "A "}},
      // The empty name is a store like any other.
      {{"", "A", ""}, {"", "A"}},
      {{"", ""}, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.saleStores));
    std::vector<SaleFields> fields;
    for (const std::string& store : c.saleStores) {
      fields.push_back({store, "2020-01-01", static_cast<std::int64_t>(fields.size()), 1,
                        "T" + std::to_string(fields.size())});
    }
    EXPECT_EQ(c.stores, GetStores(salesFromTexts(fields)));
  }
}

}  // namespace
}  // namespace rxsplit
