#include "terminal/textwidth.h"

#include <gtest/gtest.h>

#include <string>

namespace rxsplit {
namespace {

TEST(TextWidthTest, CountsColumnsNotBytes) {
  struct Case {
    std::string text;
    std::size_t columns;
  };
  const Case cases[] = {
      {"", 0},
      {"March.csv", 9},
      {"\xE2\x96\x88", 1},               // the answer cursor mark
      {"\xE2\x86\x91 \xE2\x86\x93", 3},  // the scroll marks
      {"caf\xC3\xA9", 4},
      {"e\xCC\x81", 1},                 // e and a combining acute
      {"\xE6\x97\xA5\xE6\x9C\xAC", 4},  // two CJK ideographs
      {"\xEA\xB0\x80", 2},              // Hangul
      {"\xEF\xBC\xA1", 2},              // fullwidth A
      {"\xF0\x9F\x98\x80", 2},          // an emoji
      {"a\xE2\x80\x8B"
       "b",
       2},  // zero width space
      {"\x1b[34m\x1b[1m?\x1b[0m \x1b[4mx\x1b[0m", 3},
      {"\x1b[2K\r", 0},
      {"bad\xFF", 4},
  };
  // With one more character behind it, a text of N columns fits a row of
  // N + 1 and wraps in a row of N.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const std::string line = c.text + "x";
    EXPECT_EQ(1u, rowsFor(line, c.columns + 1));
    if (c.columns > 0) {
      EXPECT_EQ(2u, rowsFor(line, c.columns));
    }
  }
}

TEST(TextWidthTest, CharacterColumnsAtTableEdges) {
  EXPECT_EQ(1, characterColumns(U'a'));
  EXPECT_EQ(0, characterColumns(U'\x1b'));
  EXPECT_EQ(0, characterColumns(U'\x9b'));
  EXPECT_EQ(1, characterColumns(U'\u10FF'));
  EXPECT_EQ(2, characterColumns(U'\u1100'));
  EXPECT_EQ(2, characterColumns(U'\u115F'));
  EXPECT_EQ(1, characterColumns(U'\u1160'));
  EXPECT_EQ(0, characterColumns(U'\u0300'));
  EXPECT_EQ(0, characterColumns(U'\u036F'));
  EXPECT_EQ(1, characterColumns(U'\u0370'));
  EXPECT_EQ(2, characterColumns(U'\U0003FFFD'));
  EXPECT_EQ(1, characterColumns(U'\U0010FFFF'));
}

TEST(TextWidthTest, RowsOfAWrappedLine) {
  struct Case {
    std::size_t columns;
    std::size_t width;
    std::size_t rows;
  };
  const Case cases[] = {
      {0, 80, 1},   {1, 80, 1},   {79, 80, 1}, {80, 80, 1}, {81, 80, 2},
      {160, 80, 2}, {161, 80, 3}, {75, 20, 4}, {5, 1, 5},   {500, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns at width " + std::to_string(c.width));
    EXPECT_EQ(c.rows, rowsFor(std::string(c.columns, 'x'), c.width));
  }
}

// A wide character that does not fit in the last column starts the next row
// and leaves that column blank, so the rows are more than the columns divided
// by the width.
TEST(TextWidthTest, RowsAsTheTerminalLaysOutWideCharacters) {
  std::string ideographs18;
  for (int i = 0; i < 18; ++i) ideographs18 += "\xE4\xB8\xAD";
  struct Case {
    std::string line;
    std::size_t width;
    std::size_t rows;
  };
  const Case cases[] = {
      {"abc\xE4\xB8\xAD", 5, 1},  // fills the row exactly
      {"abcd\xE4\xB8\xAD", 5, 2},
      {"abcd\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD", 5, 3},
      {"abcd\xE4\xB8\xAD"
       "a\xE4\xB8\xAD\xE4\xB8\xAD",
       5, 3},                   // 10 columns, yet three rows
      {"abcde\xCC\x81", 5, 1},  // a combining mark takes no room in the next row
      {"\x1b[1m" + std::string(10, 'x') + "\x1b[0m\x1b[2K", 10, 1},
      {"\xE4\xB8\xAD\xE4\xB8\xAD", 1, 2},
      {"  > a" + ideographs18 + std::string(35, 'b') + ".csv", 40, 3},  // 80 columns
      {"  > a" + ideographs18 + std::string(35, 'b') + ".csv", 80, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line) + " at width " + std::to_string(c.width));
    EXPECT_EQ(c.rows, rowsFor(c.line, c.width));
  }
}

}  // namespace
}  // namespace rxsplit
