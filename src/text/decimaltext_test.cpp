/*
 * Checks writeDecimal first against texts written out by hand, then against std::to_chars over
 * values of every length. Two helpers turn both results into strings through 20-byte buffers, just
 * enough for the largest 64-bit value.
 */
#include "text/decimaltext.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace rxsplit {
namespace {

std::string decimal(std::uint64_t value) {
  char text[20];
  return std::string(text, writeDecimal(value, text));
}

std::string toChars(std::uint64_t value) {
  char text[20];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

TEST(WriteDecimal, Examples) {
  struct Case {
    std::uint64_t value;
    const char* text;
  } const cases[] = {
      {0, "0"},
      {7, "7"},
      {10, "10"},
      {99, "99"},
      {100, "100"},
      {2051296, "2051296"},
      {99999999, "99999999"},
      {100000000, "100000000"},  // the first with a second group of eight
      {177261780, "177261780"},
      {10000000000000001, "10000000000000001"},
      {(std::uint64_t{1} << 56) - 1, "72057594037927935"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, decimal(c.value));
}

// Every count of digits, each power of ten and its neighbours, and values in
// between, as std::to_chars writes them.
TEST(WriteDecimal, SameAsToChars) {
  for (std::uint64_t power = 1;; power *= 10) {
    // At the last power, 10^19, the products wrap around; that is well defined for unsigned values
    // and still gives numbers to compare.
    for (std::uint64_t value :
         {power - 1, power, power + 1, power * 3 + 7, power * 9 + power / 2}) {
      ASSERT_EQ(toChars(value), decimal(value)) << value;
    }
    // Tested before multiplying, so that `power` ends at 10^19 instead of wrapping and looping on.
    if (power > std::numeric_limits<std::uint64_t>::max() / 10) break;
  }
  // Grows by about half each time (1, 2, 4, 7, 11); the bound keeps `value * 3` from overflowing.
  for (std::uint64_t value = 1; value < std::numeric_limits<std::uint64_t>::max() / 3;
       value = value * 3 / 2 + 1) {
    ASSERT_EQ(toChars(value), decimal(value)) << value;
  }
}

}  // namespace
}  // namespace rxsplit
