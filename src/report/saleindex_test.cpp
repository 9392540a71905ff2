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

struct Row {
  SaleKey key;
  int number;
};

/// Appends new sales and keeps what the index handed over, in order.
struct Recorder {
  SalesList* sales;
  std::vector<std::vector<int>> calls;  // row number, position, isNew
  void mergeOrAdd(const Row& row, std::size_t position, bool isNew) {
    calls.push_back({row.number, static_cast<int>(position), isNew ? 1 : 0});
    if (isNew)
      sales->push_back(
          sale{row.key.store, row.key.day, row.key.din, 1, TransactionNumber::whole(1)});
  }
};

TEST(PrefetchingSaleIndex, HandsOverEveryRowInOrderByFinish) {
  SalesList sales;
  sales.addStore("a");
  Recorder recorder{&sales, {}};
  PrefetchingSaleIndex<Row, Recorder> index(&sales, &recorder);
  const Row rows[] = {
      {{0, 1, 10}, 0}, {{0, 1, 10}, 1}, {{0, 2, 10}, 2}, {{0, 1, 10}, 3}, {{0, 2, 11}, 4},
  };
  for (const Row& row : rows) index.add(row);
  EXPECT_EQ(4u, recorder.calls.size()) << "the last row waits for the next add or finish";
  index.finish();
  const std::vector<std::vector<int>> expected = {
      {0, 0, 1}, {1, 0, 0}, {2, 1, 1}, {3, 0, 0}, {4, 2, 1},
  };
  EXPECT_EQ(expected, recorder.calls);
  index.finish();
  EXPECT_EQ(expected, recorder.calls) << "a second finish hands over nothing";
}

}  // namespace
}  // namespace rxsplit
