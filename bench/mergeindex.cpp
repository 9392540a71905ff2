// mergeindex: the merge of converted rows into sales, on the index the
// program keeps (SaleIndex over base/flathashtable.h) and on
// absl::flat_hash_map, each way timed on the same rows.
//
//   mergeindex [--rows N] [--reps N] [--seed S]
//
// The rows are drawn as gen_report draws them (40 stores, 4000 DINs of which
// 32 hot for half the rows, a month of days in order), so that with the
// default million rows about half start a sale. Each way merges them into a
// fresh SalesList and numbers new sales with IssuedNumbers, as the reader
// does; it prints the best thread CPU time of the reps, in ns per row, and
// the sales and a digest of them, which must agree between the ways.
//
//   ours: SaleIndex, eight-byte slots (position and tag, the key read from
//     the sale), every slot of a batch of 512 rows asked for first, then
//     the rows merged, as SalesBuilder does;
//   absl: absl::flat_hash_map<key, position>, the whole key in the slot,
//     no prefetch (its version in Debian has none to offer).

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "base/flathashtable.h"
#include "benchsupport.h"
#include "perioddate/perioddate.h"
#include "report/sale.h"
#include "report/saleindex.h"
#include "report/transactionnumbers.h"

namespace rxsplit {
namespace {

struct Row {
  SaleKey key;
  double quantity;
  StoreNumber storeNumber;
  std::uint16_t dayOfYear;
};

// xorshift64*: any fixed stream serves, the ways only need the same rows.
struct Random {
  std::uint64_t state;
  std::uint32_t below(std::uint32_t n) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<std::uint32_t>(((state * 0x2545F4914F6CDD1DULL) >> 32) % n);
  }
};

constexpr std::uint32_t kStores = 40;
constexpr std::uint32_t kDins = 4000;
constexpr std::uint32_t kHotDins = 32;
constexpr int kDays = 31;

std::vector<Row> makeRows(std::size_t count, std::uint64_t seed,
                          const std::vector<StoreNumber>& stores) {
  Random random{seed * 0x9E3779B97F4A7C15ULL + 1};
  const SaleDay march1 =
      std::chrono::sys_days(std::chrono::year{2020} / 3 / 1).time_since_epoch().count();
  const double quantities[] = {30, 0.5, 1000, 60, 90, 14, 28, 7.5};
  std::vector<Row> rows(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto day = static_cast<SaleDay>(march1 + static_cast<SaleDay>(i * kDays / count));
    const std::uint32_t store = random.below(kStores);
    std::uint32_t din =
        random.below(100) < 50
            ? std::min({random.below(kHotDins), random.below(kHotDins), random.below(kHotDins)})
            : random.below(kDins);
    const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(day))};
    rows[i] =
        Row{SaleKey{store, day, 2000000 + std::int64_t{din} * 7919}, quantities[random.below(8)],
            stores[store], static_cast<std::uint16_t>(dayOfYear(date))};
  }
  return rows;
}

TransactionNumber baseOf(const Row& row) {
  return makeInvoiceNumbers(row.storeNumber, row.dayOfYear, row.key.din);
}

void addSale(SalesList* sales, IssuedNumbers* numbers, const Row& row) {
  sales->push_back(
      sale{row.key.store, row.key.day, row.key.din, row.quantity, numbers->issue(baseOf(row))});
}

// With kNumbersAhead, for each row the block of its base number asked for too.
template <bool kNumbersAhead>
void mergeOurs(std::span<const Row> rows, SalesList* sales) {
  SaleIndex index(sales);
  IssuedNumbers numbers;
  constexpr std::size_t kBatch = 512;
  for (std::size_t first = 0; first < rows.size(); first += kBatch) {
    std::span<const Row> batch = rows.subspan(first, std::min(kBatch, rows.size() - first));
    for (const Row& row : batch) {
      index.prefetch(row.key);
      if (kNumbersAhead) numbers.prefetch(baseOf(row));
    }
    for (const Row& row : batch) {
      auto [position, isNew] = index.findOrAdd(row.key, sales->size());
      if (isNew) {
        addSale(sales, &numbers, row);
      } else {
        (*sales)[position].quantity += row.quantity;
      }
    }
  }
}

// The whole key in a sixteen-byte slot, so that a lookup reads no sale: the
// DIN, the store and the day in 16 bits each (enough for these rows, not
// for every report) and the position.
struct KeySlot {
  std::int64_t din;
  std::uint16_t store;
  std::uint16_t day;
  std::uint32_t positionPlusOne;  // 0 in an empty slot
};
static_assert(sizeof(KeySlot) == 16);

struct KeySlotTraits {
  static bool isEmpty(const KeySlot& slot) { return slot.positionPlusOne == 0; }
  std::uint64_t hash(const KeySlot& slot) const { return hashOf(slot.din, slot.store, slot.day); }
  static std::uint64_t hashOf(std::int64_t din, std::uint16_t store, std::uint16_t day) {
    return static_cast<std::uint64_t>(din) * 0x9E3779B97F4A7C15ULL ^
           (std::uint64_t{store} << 32 | day) * 0xC2B2AE3D27D4EB4FULL;
  }
};

template <bool kNumbersAhead>
void mergeKeyInSlot(std::span<const Row> rows, SalesList* sales) {
  FlatHashTable<KeySlot, KeySlotTraits> index;
  IssuedNumbers numbers;
  constexpr std::size_t kBatch = 512;
  auto slotOf = [](const Row& row, std::uint32_t position) {
    return KeySlot{row.key.din, static_cast<std::uint16_t>(row.key.store),
                   static_cast<std::uint16_t>(row.key.day), position + 1};
  };
  for (std::size_t first = 0; first < rows.size(); first += kBatch) {
    std::span<const Row> batch = rows.subspan(first, std::min(kBatch, rows.size() - first));
    for (const Row& row : batch) {
      const KeySlot key = slotOf(row, 0);
      index.prefetch(KeySlotTraits::hashOf(key.din, key.store, key.day));
      if (kNumbersAhead) numbers.prefetch(baseOf(row));
    }
    for (const Row& row : batch) {
      const KeySlot key = slotOf(row, static_cast<std::uint32_t>(sales->size()));
      auto [slot, isNew] = index.findOrAdd(
          KeySlotTraits::hashOf(key.din, key.store, key.day),
          [&](const KeySlot& s) {
            return s.din == key.din && s.store == key.store && s.day == key.day;
          },
          key);
      if (isNew) {
        addSale(sales, &numbers, row);
      } else {
        (*sales)[slot->positionPlusOne - 1].quantity += row.quantity;
      }
    }
  }
}

struct KeyHash {
  std::size_t operator()(const SaleKey& key) const {
    return absl::HashOf(key.store, key.day, key.din);
  }
};

void mergeAbsl(std::span<const Row> rows, SalesList* sales) {
  absl::flat_hash_map<SaleKey, std::uint32_t, KeyHash> index;
  IssuedNumbers numbers;
  for (const Row& row : rows) {
    auto [entry, isNew] = index.try_emplace(row.key, static_cast<std::uint32_t>(sales->size()));
    if (isNew) {
      addSale(sales, &numbers, row);
    } else {
      (*sales)[entry->second].quantity += row.quantity;
    }
  }
}

std::uint64_t digestOf(const SalesList& sales) {
  std::uint64_t digest = 14695981039346656037ULL;
  auto mix = [&](std::uint64_t value) { digest = (digest ^ value) * 1099511628211ULL; };
  for (const sale& s : sales) {
    std::uint64_t quantityBits;
    std::memcpy(&quantityBits, &s.quantity, sizeof quantityBits);
    mix(s.store);
    mix(static_cast<std::uint64_t>(s.saleDate));
    mix(static_cast<std::uint64_t>(s.din));
    mix(quantityBits);
    mix(s.rxNum.bits());
  }
  return digest;
}

int run(int argc, char** argv) {
  std::size_t rowCount = 1000000;
  int reps = 5;
  std::uint64_t seed = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    const double value = std::strtod(argv[i + 1], nullptr);
    if (arg == "--rows") {
      rowCount = static_cast<std::size_t>(value);
    } else if (arg == "--reps") {
      reps = std::max(1, static_cast<int>(value));
    } else if (arg == "--seed") {
      seed = static_cast<std::uint64_t>(value);
    } else {
      std::fprintf(stderr, "usage: mergeindex [--rows N] [--reps N] [--seed S]\n");
      return 2;
    }
  }
  std::vector<StoreNumber> stores;
  for (std::uint32_t store = 0; store < kStores; ++store) {
    char text[8];
    std::snprintf(text, sizeof text, "%04u", (store * 2654435761U) % 10000);
    stores.push_back(StoreNumber::of(text));
  }
  const std::vector<Row> rows = makeRows(rowCount, seed, stores);

  struct Way {
    const char* name;
    std::function<void(std::span<const Row>, SalesList*)> merge;
  };
  const Way ways[] = {{"ours (SaleIndex)", mergeOurs<false>},
                      {"ours, numbers ahead", mergeOurs<true>},
                      {"key in 16-byte slot", mergeKeyInSlot<false>},
                      {"key in slot, numbers ahead", mergeKeyInSlot<true>},
                      {"absl::flat_hash_map", mergeAbsl}};
  std::printf("%zu rows, best of %d\n%-24s %10s %10s %18s\n", rowCount, reps, "way", "ns/row",
              "sales", "digest");
  // The ways take turns, so that a busy moment of the machine falls on each
  // alike.
  constexpr std::size_t kWays = sizeof ways / sizeof ways[0];
  double best[kWays];
  std::size_t sales[kWays] = {};
  std::uint64_t digest[kWays] = {};
  std::fill(std::begin(best), std::end(best), 1e300);
  for (int rep = 0; rep < reps; ++rep) {
    for (std::size_t w = 0; w < kWays; ++w) {
      SalesList list;
      for (std::uint32_t store = 0; store < kStores; ++store) {
        list.addStore("store " + std::to_string(store));
      }
      const double start = bench::threadSeconds();
      ways[w].merge(rows, &list);
      best[w] = std::min(best[w], bench::threadSeconds() - start);
      sales[w] = list.size();
      digest[w] = digestOf(list);
    }
  }
  for (std::size_t w = 0; w < kWays; ++w) {
    std::printf("%-24s %10.1f %10zu %18" PRIx64 "\n", ways[w].name,
                best[w] * 1e9 / static_cast<double>(rowCount), sales[w], digest[w]);
  }
  for (std::size_t w = 1; w < kWays; ++w) {
    std::printf("%s over ours: %.2f\n", ways[w].name, best[w] / best[0]);
  }
  return 0;
}

}  // namespace
}  // namespace rxsplit

int main(int argc, char** argv) { return rxsplit::run(argc, argv); }
