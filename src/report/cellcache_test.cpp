#include "report/cellcache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rxsplit {
namespace {

// Texts of every size up to the caches' limits and past them, texts that
// differ in one byte at any place, in a zero byte or only in their size.
std::vector<std::string> nearTexts() {
  std::vector<std::string> texts = {"",
                                    std::string(1, '\0'),
                                    std::string(2, '\0'),
                                    std::string(3, '\0'),
                                    std::string(4, '\0'),
                                    "30",
                                    "300",
                                    "3000",
                                    "30.0",
                                    "0.5",
                                    ".5",
                                    "5.",
                                    "1,000",
                                    "1,000.5",
                                    "10,000.5",
                                    "2020-03-01",
                                    "2020-03-10",
                                    "2020-03-01 ",
                                    "March 1, 2020",
                                    "2020-03-01T10:00:00",
                                    "2020-03-01T10:00:00+01:00",
                                    std::string(32, '7'),
                                    std::string(33, '7')};
  for (std::size_t size = 1; size <= 17; ++size) {
    for (std::size_t place = 0; place < size; ++place) {
      std::string text(size, 'a');
      text[place] = 'b';
      texts.push_back(text);
      text[place] = '\0';
      texts.push_back(text);
    }
  }
  return texts;
}

TEST(SameBytes, TellsEveryByteAtEveryPlace) {
  for (std::size_t size = 0; size <= 40; ++size) {
    const std::string text(size, 'x');
    const std::string copy(size, 'x');
    EXPECT_TRUE(sameBytes(text.data(), copy.data(), size)) << size;
    for (std::size_t place = 0; place < size; ++place) {
      std::string other = text;
      other[place] = 'y';
      EXPECT_FALSE(sameBytes(text.data(), other.data(), size)) << size << " " << place;
    }
  }
}

TEST(LastCellCache, FindsOnlyTheLastCellRemembered) {
  const std::vector<std::string> texts = nearTexts();
  LastCellCache<std::size_t> cache;
  for (const std::string& text : texts) EXPECT_EQ(nullptr, cache.find(text));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "remembered " << i);
    cache.remember(texts[i], i);
    const bool kept = texts[i].size() <= LastCellCache<std::size_t>::kMaxSize;
    for (std::size_t j = 0; j < texts.size(); ++j) {
      const std::size_t* found = cache.find(texts[j]);
      if (texts[j] == texts[i] && kept) {
        ASSERT_NE(nullptr, found) << j;
        EXPECT_EQ(i, *found);
      } else if (found != nullptr) {
        // A long text leaves the cell before it remembered.
        EXPECT_FALSE(kept) << j;
        EXPECT_EQ(texts[j], texts[*found]) << j;
      }
    }
  }
}

TEST(ShortCellCache, FindsTheShortCellsRememberedAndNoOther) {
  const std::vector<std::string> texts = nearTexts();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "remembered " << i);
    ShortCellCache<std::size_t> cache;
    cache.remember(texts[i], i);
    const bool kept = !texts[i].empty() && texts[i].size() <= ShortCellCache<std::size_t>::kMaxSize;
    for (std::size_t j = 0; j < texts.size(); ++j) {
      const std::size_t* found = cache.find(texts[j]);
      if (texts[j] == texts[i] && kept) {
        ASSERT_NE(nullptr, found) << j;
        EXPECT_EQ(i, *found);
      } else {
        EXPECT_EQ(nullptr, found) << j;
      }
    }
  }
  // All at once: each text found gives its own value, whichever slots the
  // later ones took over.
  ShortCellCache<std::size_t> cache;
  for (std::size_t i = 0; i < texts.size(); ++i) cache.remember(texts[i], i);
  std::size_t found = 0;
  for (std::size_t j = 0; j < texts.size(); ++j) {
    if (const std::size_t* value = cache.find(texts[j])) {
      EXPECT_EQ(texts[j], texts[*value]) << j;
      ++found;
    }
  }
  EXPECT_GT(found, 0u);
}

}  // namespace
}  // namespace rxsplit
