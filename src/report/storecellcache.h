#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "report/sale.h"

namespace rxsplit {

/// The stores of the customer cells seen so far, by the cell's text as it
/// stands in the report. A report names its few stores over and over: with
/// this each distinct cell is cleaned and looked up once. Cells that differ
/// only in dropped characters are many only in a contrived report; the cache
/// forgets them all when it holds kMaxCells, which keeps its memory bounded.
class StoreCellCache {
 public:
  static constexpr std::size_t kMaxCells = 4096;

  /// The store remembered for `cell`, or nullptr.
  const StoreId* find(std::string_view cell) const {
    auto known = stores_.find(cell);
    return known == stores_.end() ? nullptr : &known->second;
  }

  /// Remembers `store` for a copy of `cell`, which must not be remembered
  /// yet.
  void remember(std::string_view cell, StoreId store) {
    if (stores_.size() >= kMaxCells) stores_.clear();
    stores_.emplace(cell, store);
  }

  std::size_t size() const { return stores_.size(); }

 private:
  // Looked up once per data record: a hash of eight bytes per step, cheaper
  // than std::hash's for the short texts customer cells are.
  struct CellHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      std::uint64_t h = text.size();
      while (text.size() >= 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data(), 8);
        h = (h ^ word) * 0x9E3779B97F4A7C15ULL;
        h ^= h >> 32;
        text.remove_prefix(8);
      }
      std::uint64_t last = 0;
      for (char c : text) last = last << 8 | static_cast<unsigned char>(c);
      h = (h ^ last) * 0x9E3779B97F4A7C15ULL;
      return static_cast<std::size_t>(h ^ (h >> 32));
    }
  };

  std::unordered_map<std::string, StoreId, CellHash, std::equal_to<>> stores_;
};

}  // namespace rxsplit
