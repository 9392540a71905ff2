/*
 * Compares the texts of quantities, DINs and whole sales with literal strings. The first tests
 * convert single values through helpers; the last passes several sales through one SaleTexts,
 * which keeps its date text between calls. The order of its rows therefore matters: they repeat a
 * day, change it and shorten texts.
 */
#include "output/saletexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "testing/salesfromtexts.h"
#include "testing/texts.h"

namespace rxsplit {
namespace {

TEST(QuantityTextTest, OneDigitAfterThePointRoundedFromTheExactValue) {
  struct Case {
    double quantity;
    const char* text;
  };
  // In writeQuantity, whole and half values below 2^52 take the integer path, and other finite
  // values go to to_chars. 2.25 is exact in binary, so the tie goes to 2.2, while 0.15 is stored
  // slightly low and gives 0.1. 9007199254740993 has no double of its own: the literal is already
  // ...992 before any formatting.
  const Case cases[] = {
      {30, "30.0"},
      {1234.5, "1234.5"},
      {2.25, "2.2"},  // exact tie: even digit
      {0.75, "0.8"},  // exact tie: even digit
      {0.25, "0.2"},
      {-2.25, "-2.2"},
      {2.35, "2.4"},  // a little above 2.35
      {0.15, "0.1"},  // a little below 0.15
      {0.45, "0.5"},  // a little above 0.45
      {0.35, "0.3"},  // a little below 0.35
      {99.95, "100.0"},
      {0.5 + 0.25, "0.8"},
      {0.1 + 0.2, "0.3"},
      {0, "0.0"},
      {0.04, "0.0"},
      {5e-324, "0.0"},
      {1, "1.0"},
      {1e20, "100000000000000000000.0"},
      {1e15 + 0.5, "1000000000000000.5"},
      {0.5, "0.5"},
      {-0.5, "-0.5"},
      {-3, "-3.0"},
      {4503599627370495.5, "4503599627370495.5"},  // the last half below 2^52
      {4503599627370496.0, "4503599627370496.0"},
      {9007199254740993.0, "9007199254740992.0"},
      // The sign stays on values that round to zero.
      {-0.0, "-0.0"},
      {-0.04, "-0.0"},
      {0.3 - 0.1 - 0.2, "-0.0"},
      {-0.05, "-0.1"},
      {-1234.56, "-1234.6"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.quantity) + " expecting " + c.text);
    EXPECT_EQ(c.text, quantityText(c.quantity));
  }
}

TEST(QuantityTextTest, LargestValueHasAllItsIntegerDigits) {
  std::string text = quantityText(std::numeric_limits<double>::max());
  // 309 integer digits, the point and one decimal make 311.
  EXPECT_EQ(311u, text.size());
  EXPECT_EQ("17976931348623157081", text.substr(0, 20));
  EXPECT_EQ("858368.0", text.substr(text.size() - 8));
  EXPECT_EQ("-" + text, quantityText(std::numeric_limits<double>::lowest()));
}

TEST(DinTextTest, DecimalDigitsWithoutLeadingZeros) {
  struct Case {
    std::int64_t din;
    const char* text;
  };
  // The lowest value has a magnitude of 2^63, which no int64 holds, so writeDin negates it as
  // unsigned. Its sign and 19 digits fill the 20 bytes of din_ exactly.
  const Case cases[] = {
      {0, "0"},
      {2245678, "2245678"},
      {-5, "-5"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.din);
    EXPECT_EQ(c.text, dinText(c.din));
  }
}

TEST(SaleTextsTest, EveryFieldOfASale) {
  struct Case {
    SaleFields fields;
    const char* din;
    const char* date;
    const char* quantity;
  };
  // The second 1969-12-31 row reuses the date text already made, and its "2.2" follows a much
  // longer quantity, so a stale size would show.
  const Case cases[] = {
      {{"A", "2020-03-01", 2245678, 30, "T17726178"}, "2245678", "2020-03-01", "30.0"},
      {{"A", "0000-01-01", -5, 0.75, "T0755567"}, "-5", "0000-01-01", "0.8"},
      {{"A", "9999-12-31", 0, -0.0, "T190961-5"}, "0", "9999-12-31", "-0.0"},
      {{"A", "1969-12-31", 7, 1e20, "T00001"}, "7", "1969-12-31", "100000000000000000000.0"},
      {{"A", "1969-12-31", 8, 2.25, "T2"}, "8", "1969-12-31", "2.2"},
      {{"A", "1970-01-01", 9, 0.15, "T3"}, "9", "1970-01-01", "0.1"},  // day 0 after another day
  };
  // One SaleTexts for all, as a writer uses it: each set() replaces every text.
  SaleTexts texts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields.rxNum);
    SalesList sales = salesFromTexts({c.fields});
    texts.set(sales[0]);
    EXPECT_EQ(c.din, texts.din());
    EXPECT_EQ(c.date, texts.date());
    EXPECT_EQ(c.quantity, texts.quantity());
    EXPECT_EQ(c.fields.rxNum, texts.rxNum());
  }
  // The first day a SaleTexts writes may be day 0 itself.
  SaleTexts fresh;
  // dateDay_ starts at 0, the number of this very day; without dateSet_ the date would never be
  // written. The temporary list may go after this statement because set() writes the texts into
  // the object's own buffers.
  fresh.set(salesFromTexts({{"A", "1970-01-01", 1, 1, "T1"}})[0]);
  EXPECT_EQ("1970-01-01", fresh.date());
}

}  // namespace
}  // namespace rxsplit
