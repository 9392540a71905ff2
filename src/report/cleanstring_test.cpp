/*
 * Checks the three text filters against tables of inputs and wanted outputs, then against a string
 * of all 256 byte values. One line of ASCII punctuation appears in each table, so the filters'
 * different choices can be compared on the same input.
 */
#include "report/cleanstring.h"

#include <gtest/gtest.h>

#include <string>

namespace rxsplit {
namespace {

// One row for any of the three filters: the raw text and the exact result.
struct Case {
  std::string input;
  std::string want;
};

// The byte order mark before "Clinic" is a literal of its own because a hexadecimal escape takes
// in every hex digit that follows, and "C" is one. The row with a zero byte gives its length for
// the byte to be part of the input.
TEST(CleanString, KeepsLettersDigitsSpacesAndTrimsEnds) {
  const Case cases[] = {
      {" Main St. #4 ", "Main St 4"},
      {"Main St.", "Main St"},
      {"MAIN ST", "MAIN ST"},
      {"A - B", "A  B"},  // the dropped dash leaves both spaces
      {"A\tB", "AB"},     // a tab is dropped, not turned into a space
      {"A\r\nB", "AB"},
      {"Caf\xC3\xA9 Nord", "Caf Nord"},
      {"\xEF\xBB\xBF"
       "Clinic",
       "Clinic"},
      {"***", ""},
      {"", ""},
      {"   ", ""},
      {" . x . ", "x"},  // trimming happens after the filter
      {"a   b", "a   b"},
      {std::string("a\0b", 3), "ab"},
      {"\xFF\x80 7 \xFE", "7"},
      {"0123456789", "0123456789"},
      {"AZaz09 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", "AZaz09"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(c.want, cleanString(c.input));
  }
}

// Spellings that differ in case, spaces or punctuation must meet in one result: the first three
// rows all give "mainst4".
TEST(CleanString, ForFilenameKeepsLettersAndDigitsInLowerCase) {
  const Case cases[] = {
      {" Main St. #4 ", "mainst4"},
      {"Main St 4", "mainst4"},
      {"MAIN-ST-4", "mainst4"},
      {"Caf\xC3\xA9 Nord", "cafnord"},
      {"***", ""},
      {"", ""},
      {"AZaz09 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", "azaz09"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(c.want, cleanStringForFilename(c.input));
  }
}

// Digits are dropped here as well, so "Dispensed 2" gives "dispensed" and "123" gives an empty
// string.
TEST(CleanString, ForComparisonKeepsLettersInLowerCase) {
  const Case cases[] = {
      {"Pill ID", "pillid"},
      {"Pill_ID", "pillid"},
      {"Dispensed 2", "dispensed"},
      {"CUSTOMER:", "customer"},
      {"Period:", "period"},
      {"\xEF\xBB\xBF"
       "Customer",
       "customer"},
      {"P\xC3\xA9riode", "priode"},
      {"Qty Dispensed", "qtydispensed"},
      {"123", ""},
      {"", ""},
      {"AZaz09 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", "azaz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(c.want, cleanStringForComparison(c.input));
  }
}

// Every byte value once, so no byte outside the kept classes slips through.
TEST(CleanString, EveryByteValue) {
  std::string all;
  // The counter is an int because a char could not reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // The kept bytes come out in byte order: digits, capitals, small letters. The space comes before
  // them and so is trimmed as a leading one.
  EXPECT_EQ("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", cleanString(all));
  // The alphabet appears twice, once from the capitals turned to lower case and once from the
  // small letters.
  EXPECT_EQ("0123456789abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz",
            cleanStringForFilename(all));
  EXPECT_EQ("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz", cleanStringForComparison(all));
}

}  // namespace
}  // namespace rxsplit
