#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace rxsplit {

/// Whether two texts of `size` bytes are the same; short ones, as the cells
/// that caches compare are, in a few words without a call.
inline bool sameBytes(const char* a, const char* b, std::size_t size) {
  if (size >= 8 && size <= 16) {
    std::uint64_t wordsA[2], wordsB[2];
    std::memcpy(&wordsA[0], a, 8);
    std::memcpy(&wordsA[1], a + size - 8, 8);
    std::memcpy(&wordsB[0], b, 8);
    std::memcpy(&wordsB[1], b + size - 8, 8);
    return ((wordsA[0] ^ wordsB[0]) | (wordsA[1] ^ wordsB[1])) == 0;
  }
  if (size > 16 && size <= 32) {
    std::uint64_t wordsA[4], wordsB[4];
    std::memcpy(&wordsA[0], a, 16);
    std::memcpy(&wordsA[2], a + size - 16, 16);
    std::memcpy(&wordsB[0], b, 16);
    std::memcpy(&wordsB[2], b + size - 16, 16);
    return ((wordsA[0] ^ wordsB[0]) | (wordsA[1] ^ wordsB[1]) | (wordsA[2] ^ wordsB[2]) |
            (wordsA[3] ^ wordsB[3])) == 0;
  }
  return std::memcmp(a, b, size) == 0;
}

/// The bytes of a text of one to eight bytes in a word: with its size, the
/// word tells the text from every other (from four bytes on, two words of
/// four that overlap; below, the first, middle and last bytes).
inline std::uint64_t shortTextWord(std::string_view text) {
  const char* at = text.data();
  const std::size_t size = text.size();
  if (size >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, at, 4);
    std::memcpy(&last, at + size - 4, 4);
    return std::uint64_t{first} << 32 | last;
  }
  return std::uint64_t{static_cast<unsigned char>(at[0])} << 16 |
         std::uint64_t{static_cast<unsigned char>(at[size / 2])} << 8 |
         static_cast<unsigned char>(at[size - 1]);
}

/// The last cell of one column converted, and what it gave. A report in
/// date order repeats its period cell row after row: converted once, it is
/// found again by a compare of its bytes. Cells longer than kMaxSize are
/// never remembered.
template <typename Value>
class LastCellCache {
 public:
  static constexpr std::size_t kMaxSize = 32;

  /// What `cell` gave when it was the cell remembered last, or nullptr.
  const Value* find(std::string_view cell) const {
    if (cell.size() != size_ || !sameBytes(text_, cell.data(), cell.size())) return nullptr;
    return &value_;
  }

  /// Remembers that `cell` gave `value`, in place of the cell before.
  void remember(std::string_view cell, const Value& value) {
    if (cell.size() > kMaxSize) return;
    std::memcpy(text_, cell.data(), cell.size());
    size_ = cell.size();
    value_ = value;
  }

 private:
  char text_[kMaxSize] = {};
  std::size_t size_ = kMaxSize + 1;  // none remembered
  Value value_{};
};

/// What short cells of one column gave, the few texts such a column holds
/// ("30", "0.5", "1,000"), each converted once: a slot per text of at most
/// eight bytes, chosen by its bytes; a text that lands on a taken slot
/// takes it over.
template <typename Value>
class ShortCellCache {
 public:
  static constexpr std::size_t kMaxSize = 8;

  /// What `cell` gave when it was remembered and is still, or nullptr.
  const Value* find(std::string_view cell) const {
    if (cell.empty() || cell.size() > kMaxSize) return nullptr;
    const std::uint64_t word = shortTextWord(cell);
    const Slot& slot = slots_[slotOf(word, cell.size())];
    return slot.size == cell.size() && slot.word == word ? &slot.value : nullptr;
  }

  /// Remembers that `cell` gave `value`; an empty cell or one longer than
  /// kMaxSize is not remembered.
  void remember(std::string_view cell, const Value& value) {
    if (cell.empty() || cell.size() > kMaxSize) return;
    const std::uint64_t word = shortTextWord(cell);
    slots_[slotOf(word, cell.size())] = Slot{word, cell.size(), value};
  }

 private:
  static constexpr std::size_t kSlots = 256;

  struct Slot {
    std::uint64_t word = 0;
    std::size_t size = 0;  // 0 in an empty slot
    Value value{};
  };

  static std::size_t slotOf(std::uint64_t word, std::size_t size) {
    return static_cast<std::size_t>(((word ^ size) * 0x9E3779B97F4A7C15ULL) >> 56);
  }

  Slot slots_[kSlots];
};

}  // namespace rxsplit
