/*
 * Checks that the cell cache answers by exact text, keeps its own copy of a key, and drops its
 * whole content when a cell is added at the limit. Each test builds a fresh cache.
 */
#include "report/storecellcache.h"

#include <gtest/gtest.h>

#include <string>

namespace rxsplit {
namespace {

TEST(StoreCellCache, FindsOnlyTheCellsRemembered) {
  StoreCellCache cache;
  // Texts of every length around the hash's eight-byte steps, and texts that
  // differ only in a zero byte or in their length.
  const std::string cells[] = {
      "",         std::string(1, '\0'), std::string(2, '\0'), "a",           "Main St",
      "Main St ", "Main St.",           "Main St #4",         "Main St #40", "Main Street Pharmacy",
  };
  for (std::size_t i = 0; i < std::size(cells); ++i) {
    // The miss comes before remember, which needs a cell not yet held; it also shows that no
    // earlier cell answers for this one.
    EXPECT_EQ(nullptr, cache.find(cells[i])) << i;
    cache.remember(cells[i], static_cast<StoreId>(i));
  }
  for (std::size_t i = 0; i < std::size(cells); ++i) {
    const StoreId* store = cache.find(cells[i]);
    ASSERT_NE(nullptr, store) << i;
    EXPECT_EQ(i, *store) << i;
  }
  // Nine bytes that share their first eight with "Main St #4" and are a prefix of it: still a
  // miss.
  EXPECT_EQ(nullptr, cache.find("Main St #"));
}

TEST(StoreCellCache, KeepsItsOwnCopyOfTheText) {
  StoreCellCache cache;
  std::string cell = "Main St";
  cache.remember(cell, 3);
  cell = "Elm Ave";
  EXPECT_EQ(nullptr, cache.find(cell));
  ASSERT_NE(nullptr, cache.find("Main St"));
  EXPECT_EQ(3u, *cache.find("Main St"));
}

TEST(StoreCellCache, ForgetsEverythingWhenFull) {
  StoreCellCache cache;
  for (std::size_t i = 0; i < StoreCellCache::kMaxCells; ++i) {
    cache.remember("cell " + std::to_string(i), static_cast<StoreId>(i % 5));
  }
  EXPECT_EQ(StoreCellCache::kMaxCells, cache.size());
  ASSERT_NE(nullptr, cache.find("cell 0"));

  // remember tests the size before it inserts, so the 4097th cell first empties the map and then
  // stands alone.
  cache.remember("one more", 4);
  EXPECT_EQ(1u, cache.size());
  EXPECT_EQ(nullptr, cache.find("cell 0"));
  ASSERT_NE(nullptr, cache.find("one more"));
  EXPECT_EQ(4u, *cache.find("one more"));
}

}  // namespace
}  // namespace rxsplit
