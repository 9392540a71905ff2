#include "books/temporaryname.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace rxsplit {

namespace {

constexpr std::string_view kMarker = ".rxsplit-";
constexpr std::string_view kEnd = ".tmp";
constexpr std::size_t kRandomLength = 8;
constexpr std::size_t kLongestBase = 200;
constexpr std::size_t kKeptEnd = 20;

bool isLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string baseInTemporaryName(std::string_view base) {
  if (base.size() <= kLongestBase) return std::string(base);
  std::string cut(base.substr(0, kLongestBase - kKeptEnd));
  cut += base.substr(base.size() - kKeptEnd);
  return cut;
}

std::string temporaryNameBeside(std::string_view folder, std::string_view base,
                                std::uint64_t processId) {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t x =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (processId << 40) ^ (++counter * 0x9E3779B97F4A7C15u);
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9u;
  x ^= x >> 27;
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name(folder);
  name += '.';
  name += baseInTemporaryName(base);
  name += kMarker;
  for (std::size_t i = 0; i < kRandomLength; ++i) {
    name += kChars[x % 62];
    x /= 62;
  }
  name += kEnd;
  return name;
}

std::optional<std::string_view> baseOfTemporaryName(std::string_view entry) {
  constexpr std::size_t kSuffix = kMarker.size() + kRandomLength + kEnd.size();
  if (entry.size() < 2 + kSuffix || entry.front() != '.') return std::nullopt;
  const std::string_view suffix = entry.substr(entry.size() - kSuffix);
  const std::string_view random = suffix.substr(kMarker.size(), kRandomLength);
  if (suffix.substr(0, kMarker.size()) != kMarker ||
      suffix.substr(suffix.size() - kEnd.size()) != kEnd ||
      !std::all_of(random.begin(), random.end(), isLetterOrDigit)) {
    return std::nullopt;
  }
  return entry.substr(1, entry.size() - 1 - kSuffix);
}

bool isTemporaryNameOf(std::string_view entry, std::string_view base) {
  const std::optional<std::string_view> inName = baseOfTemporaryName(entry);
  return inName && *inName == baseInTemporaryName(base);
}

}  // namespace rxsplit
