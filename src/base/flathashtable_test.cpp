#include "base/flathashtable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rxsplit {
namespace {

// Entries are key and value; key 0 marks the empty slot.
struct Entry {
  std::uint64_t key;
  std::uint64_t value;
};

// The hash of a key is `hashOf(key)`; tests choose how often keys collide.
struct Traits {
  std::uint64_t (*hashOf)(std::uint64_t key);
  static bool isEmpty(const Entry& entry) { return entry.key == 0; }
  std::uint64_t hash(const Entry& entry) const { return hashOf(entry.key); }
};

std::uint64_t identity(std::uint64_t key) { return key; }
std::uint64_t fewHashes(std::uint64_t key) { return key % 3; }
std::uint64_t oneHash(std::uint64_t) { return 42; }

// Hashes that spread, that collide in a few long runs, and that all collide,
// each with as many operations as keeps the test quick.
struct HashCase {
  const char* name;
  std::uint64_t (*hashOf)(std::uint64_t);
  int operations;
};
const HashCase kHashCases[] = {
    {"spread", identity, 20000}, {"few hashes", fewHashes, 3000}, {"one hash", oneHash, 1500}};

using Table = FlatHashTable<Entry, Traits>;

Entry* find(Table& table, Traits traits, std::uint64_t key) {
  return table.find(traits.hashOf(key), [key](const Entry& e) { return e.key == key; });
}

std::pair<Entry*, bool> findOrAdd(Table& table, Traits traits, std::uint64_t key,
                                  std::uint64_t value) {
  return table.findOrAdd(
      traits.hashOf(key), [key](const Entry& e) { return e.key == key; }, Entry{key, value});
}

TEST(FlatHashTable, EmptyTableFindsNothing) {
  Traits traits{identity};
  Table table(traits);
  EXPECT_EQ(nullptr, find(table, traits, 7));
  table.prefetch(7);
  EXPECT_EQ(0u, table.size());
}

TEST(FlatHashTable, AddsOnceAndFindsWhatWasAdded) {
  Traits traits{identity};
  Table table(traits);
  auto [first, added] = findOrAdd(table, traits, 7, 70);
  EXPECT_TRUE(added);
  EXPECT_EQ(70u, first->value);
  first->value = 71;  // entries are the caller's to change, keys apart
  auto [again, addedAgain] = findOrAdd(table, traits, 7, 99);
  EXPECT_FALSE(addedAgain);
  EXPECT_EQ(71u, again->value);
  EXPECT_EQ(1u, table.size());
  ASSERT_NE(nullptr, find(table, traits, 7));
  EXPECT_EQ(71u, find(table, traits, 7)->value);
  EXPECT_EQ(nullptr, find(table, traits, 8));
}

// Against std::unordered_map, through many growths, with each of kHashCases.
TEST(FlatHashTable, SameAsAStandardMap) {
  for (const HashCase& c : kHashCases) {
    SCOPED_TRACE(c.name);
    Traits traits{c.hashOf};
    Table table(traits);
    std::unordered_map<std::uint64_t, std::uint64_t> expected;
    std::mt19937_64 random(11);
    for (int i = 0; i < c.operations; ++i) {
      std::uint64_t key = 1 + random() % static_cast<std::uint64_t>(c.operations);
      if (random() % 2 == 0) {
        Entry* entry = find(table, traits, key);
        auto known = expected.find(key);
        ASSERT_EQ(known != expected.end(), entry != nullptr) << key;
        if (entry != nullptr) {
          ASSERT_EQ(known->second, entry->value);
        }
      } else {
        auto [entry, added] = findOrAdd(table, traits, key, static_cast<std::uint64_t>(i));
        auto [known, expectedAdded] = expected.try_emplace(key, static_cast<std::uint64_t>(i));
        ASSERT_EQ(expectedAdded, added) << key;
        ASSERT_EQ(known->second, entry->value);
      }
      ASSERT_EQ(expected.size(), table.size());
    }
    for (const auto& [key, value] : expected) {
      Entry* entry = find(table, traits, key);
      ASSERT_NE(nullptr, entry) << key;
      EXPECT_EQ(value, entry->value);
    }
  }
}

// The index's sequence: keys by position, as a list of records holds them.
struct Sequence {
  std::vector<std::uint64_t> keys;
  std::uint64_t (*hashOf)(std::uint64_t key);
  int reads = 0;  // keys read by the index's lookups

  std::pair<std::uint32_t, bool> findOrAdd(FlatHashIndex& index, std::uint64_t key) {
    auto result = index.findOrAdd(
        hashOf(key),
        [&](std::uint32_t at) {
          ++reads;
          return keys[at] == key;
        },
        static_cast<std::uint32_t>(keys.size()));
    if (result.second) keys.push_back(key);
    return result;
  }
};

// Against std::unordered_map, through many growths, with each of kHashCases.
TEST(FlatHashIndex, SameAsAStandardMap) {
  for (const HashCase& c : kHashCases) {
    SCOPED_TRACE(c.name);
    FlatHashIndex index;
    Sequence sequence{{}, c.hashOf};
    std::unordered_map<std::uint64_t, std::uint32_t> expected;
    std::mt19937_64 random(11);
    for (int i = 0; i < c.operations; ++i) {
      std::uint64_t key = random() % static_cast<std::uint64_t>(c.operations);
      auto [position, added] = sequence.findOrAdd(index, key);
      auto [known, expectedAdded] =
          expected.try_emplace(key, static_cast<std::uint32_t>(expected.size()));
      ASSERT_EQ(expectedAdded, added) << key;
      ASSERT_EQ(known->second, position) << key;
      ASSERT_EQ(expected.size(), index.size());
    }
    for (const auto& [key, position] : expected) {
      ASSERT_EQ(std::make_pair(position, false), sequence.findOrAdd(index, key)) << key;
    }
  }
}

// A key that is not there is told from the tags: the sequence is read only
// for the key that is found, once, however full the index and after growth.
TEST(FlatHashIndex, ReadsTheSequenceOnlyForAMatchingTag) {
  FlatHashIndex index;
  Sequence sequence{{}, identity};
  index.prefetch(1);
  for (std::uint64_t key = 0; key < 10000; ++key) sequence.findOrAdd(index, key * 7919);
  EXPECT_EQ(0, sequence.reads);
  index.prefetch(7919);
  EXPECT_EQ(std::make_pair(std::uint32_t{1}, false), sequence.findOrAdd(index, 7919));
  EXPECT_EQ(1, sequence.reads);
}

}  // namespace
}  // namespace rxsplit
