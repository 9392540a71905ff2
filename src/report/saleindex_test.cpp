#include "report/saleindex.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rxsplit {
namespace {

/// Appends a sale of `key` when the index has just recorded it, as a caller
/// must.
std::pair<std::size_t, bool> findOrAppend(SaleIndex* index, SalesList* sales, const SaleKey& key) {
  auto [position, isNew] = index->findOrAdd(key, sales->size());
  if (isNew) sales->push_back(sale{key.store, key.day, key.din, 1, TransactionNumber::whole(1)});
  return {position, isNew};
}

TEST(SaleIndex, KeysThatDifferInOneFieldAreDifferentSales) {
  SalesList sales;
  sales.addStore("a");
  sales.addStore("b");
  SaleIndex index(&sales);
  const SaleKey keys[] = {
      {0, 18322, 2245678}, {1, 18322, 2245678}, {0, 18323, 2245678},
      {0, 18322, 2245679}, {0, -1, -2245678},   {0, 18322, 0},
  };
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::make_pair(i, true), findOrAppend(&index, &sales, keys[i]));
  }
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::make_pair(i, false), findOrAppend(&index, &sales, keys[i]));
  }
  EXPECT_EQ(std::size(keys), sales.size());
}

// Enough keys that the table grows many times; each is still found at the
// sale that holds it.
TEST(SaleIndex, FindsEverySaleAfterGrowing) {
  SalesList sales;
  for (int store = 0; store < 7; ++store) sales.addStore(std::to_string(store));
  SaleIndex index(&sales);
  auto keyOf = [](int i) {
    return SaleKey{static_cast<StoreId>(i % 7), 18000 + i % 31, 2200000 + i / 7};
  };
  constexpr int kKeys = 20000;
  for (int i = 0; i < kKeys; ++i) {
    ASSERT_EQ(std::make_pair(static_cast<std::size_t>(i), true),
              findOrAppend(&index, &sales, keyOf(i)))
        << i;
  }
  for (int i = kKeys - 1; i >= 0; --i) {
    ASSERT_EQ(std::make_pair(static_cast<std::size_t>(i), false),
              findOrAppend(&index, &sales, keyOf(i)))
        << i;
    ASSERT_EQ(keyOf(i), SaleKey::of(sales[static_cast<std::size_t>(i)]));
  }
}

}  // namespace
}  // namespace rxsplit
