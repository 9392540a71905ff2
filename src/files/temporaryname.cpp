/*
 * Mixes a clock reading, the process number and a process-wide atomic counter into one 64-bit
 * value, and draws the name's random-looking suffix from it.
 */
#include "files/temporaryname.h"

#include <atomic>
#include <chrono>

namespace rxsplit {

std::string temporaryNameBeside(std::string_view folder, std::string_view base,
                                std::uint64_t processId) {
  constexpr std::size_t kLongestBase = 200;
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
  name += base.substr(0, kLongestBase);
  name += '.';
  // Six base-62 digits, lowest first, give 62^6 or about 56.8 billion suffixes.
  for (int i = 0; i < 6; ++i) {
    name += kChars[x % 62];
    x /= 62;
  }
  return name;
}

}  // namespace rxsplit
