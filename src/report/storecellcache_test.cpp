#include "report/storecellcache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(StoreCellCache, TellsCellsApartByEveryByte) {
  // Cells of one length whose first and last eight bytes are the same,
  // cells too long to be found without the hash, and more cells than a
  // lookup by their first and last bytes alone could hold apart.
  std::vector<std::string> cells;
  for (const std::size_t size : {17u, 24u, 31u, 32u, 40u, 64u, 65u, 100u}) {
    for (std::size_t place = 8; place + 8 < size; place += 3) {
      std::string cell(size, 'x');
      cell[place] = 'y';
      cells.push_back(cell);
    }
  }
  for (int i = 0; i < 600; ++i) cells.push_back("Store #" + std::to_string(i));
  StoreCellCache cache;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    ASSERT_EQ(nullptr, cache.find(cells[i])) << cells[i];
    cache.remember(cells[i], static_cast<StoreId>(i));
  }
  // Twice each, backwards and forwards, so that each is found both where it
  // was met last and where another was.
  for (int pass = 0; pass < 4; ++pass) {
    for (std::size_t k = 0; k < cells.size(); ++k) {
      const std::size_t i = pass % 2 == 0 ? cells.size() - 1 - k : k;
      const StoreId* store = cache.find(cells[i]);
      ASSERT_NE(nullptr, store) << cells[i];
      EXPECT_EQ(i, *store) << cells[i];
    }
  }
  EXPECT_EQ(nullptr, cache.find(std::string(24, 'x')));
  EXPECT_EQ(nullptr, cache.find("Store #600"));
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
  ASSERT_NE(nullptr, cache.find("cell 4095"));

  cache.remember("one more", 4);
  EXPECT_EQ(1u, cache.size());
  EXPECT_EQ(nullptr, cache.find("cell 0"));
  EXPECT_EQ(nullptr, cache.find("cell 4095"));
  ASSERT_NE(nullptr, cache.find("one more"));
  EXPECT_EQ(4u, *cache.find("one more"));
}

}  // namespace
}  // namespace rxsplit
