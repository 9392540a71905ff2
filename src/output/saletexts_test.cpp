#include "output/saletexts.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "csv/csvwriter.h"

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

// The text as the general conversion writes it: to_chars rounds the exact
// binary value to one decimal, ties to even, and keeps the sign.
std::string exactQuantityText(double quantity) {
  if (std::isnan(quantity)) return "NaN";
  if (std::isinf(quantity)) return quantity > 0 ? "+Inf" : "-Inf";
  char text[400];
  return std::string(
      text, std::to_chars(text, text + sizeof text, quantity, std::chars_format::fixed, 1).ptr);
}

// The quantities of reports (tenths, halves, their sums, "1,000"), values a
// hair off a halfway case, the smallest and the largest, each with its
// sign: the same text as the general conversion, byte for byte.
TEST(QuantityTextTest, SameAsTheGeneralConversionOverManyValues) {
  std::vector<double> values = {0.0,
                                5e-324,
                                std::numeric_limits<double>::min(),
                                1e-7,
                                0.04999999999999999,
                                0.05,
                                0.05000000000000001,
                                0.25,
                                0.35,
                                0.45,
                                2.25,
                                2.35,
                                99.95,
                                0x1p45,
                                0x1p49,
                                0x1p52,
                                0x1p53,
                                1e15,
                                1e16,
                                1e20,
                                1e300,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  for (int k = 0; k <= 200000; ++k) {
    values.push_back(k / 10.0);
    values.push_back(k * 0.1);
    values.push_back(k / 2.0 + 0.25);  // exact halfway cases
  }
  // Running sums, as merged rows add up.
  for (double step : {0.1, 0.2, 0.3, 0.7, 0.05, 0.15, 0.25, 1.1, 0.01, 1000.1}) {
    double sum = 0;
    for (int i = 0; i < 20000; ++i) values.push_back(sum += step);
  }
  // A few units in the last place either side of halfway cases and of
  // tenths, from small to beyond 2^45.
  for (double scale = 1e-3; scale < 1e17; scale *= 7.3) {
    for (int k = 0; k < 40; ++k) {
      for (double base : {(k + 0.5) / 10 * scale, k / 10.0 * scale, (k + 0.25) / 10 * scale}) {
        double below = base;
        double above = base;
        for (int ulp = 0; ulp < 4; ++ulp) {
          values.push_back(below);
          values.push_back(above);
          below = std::nextafter(below, 0.0);
          above = std::nextafter(above, std::numeric_limits<double>::infinity());
        }
      }
    }
  }
  // The only exact halfway cases are odd quarters (x.25, x.75): they and
  // the doubles next to them, up to where no quarter is left.
  for (double whole = 0; whole < 0x1p51; whole = whole * 2 + 1) {
    for (double quarter : {whole + 0.25, whole + 0.75, whole * 3 + 0.25, whole * 5 + 0.75}) {
      double below = quarter;
      double above = quarter;
      for (int ulp = 0; ulp < 4; ++ulp) {
        values.push_back(below);
        values.push_back(above);
        below = std::nextafter(below, 0.0);
        above = std::nextafter(above, std::numeric_limits<double>::infinity());
      }
    }
  }
  // Values of every size and any bits.
  std::mt19937_64 random(20261231);
  for (int i = 0; i < 100000; ++i) {
    values.push_back(std::bit_cast<double>(random()));
    values.push_back(static_cast<double>(random() % 100000000) /
                     std::pow(10.0, static_cast<double>(random() % 12)));
  }
  const std::size_t positives = values.size();
  for (std::size_t i = 0; i < positives; ++i) values.push_back(-values[i]);
  for (double value : values) {
    ASSERT_EQ(exactQuantityText(value), quantityText(value)) << std::hexfloat << value;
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

TEST(SaleRecordsTest, EachRecordIsTheQuotedFormOfTheSaleTexts) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const TransactionNumber longestRx =
      TransactionNumber::fromParts(TransactionNumber::kMaxValue, 4, std::nullopt);
  const std::vector<std::string> stores = {"North 5", "", "A, B and C's (East)",
                                           std::string(300, 'x')};
  struct Case {
    StoreId store;
    SaleDay day;
    std::int64_t din;
    double quantity;
    TransactionNumber rxNum;
  };
  // Days that share a slot of the table of day texts (64 apart), days
  // before 1970 and the ends of the years written, one after another.
  const Case cases[] = {
      {0, 18322, 2245678, 30, TransactionNumber::whole(17726178)},
      {0, 18322, 2245678, 0.5, TransactionNumber::whole(17726179)},
      {1, 18322 + 64, -5, 0.75, TransactionNumber::fromParts(190961, 0, 5u)},
      {2, 18322, 0, -0.0, TransactionNumber::fromParts(755567, 1, std::nullopt)},
      {0, 18322 + 64, 7, 1e20, TransactionNumber::whole(1)},
      {3, -1, 8, 2.25, TransactionNumber::whole(2)},
      {0, -65, 9, 0.15, TransactionNumber::whole(3)},
      {0, -719528, 10, -1234.56, TransactionNumber::whole(4)},  // 0000-01-01
      {1, 2932896, 11, kNaN, TransactionNumber::whole(5)},      // 9999-12-31
      {1, 0, 12, kInf, TransactionNumber::whole(6)},
      {1, 0, 13, -kInf, TransactionNumber::whole(7)},
      // Every field at its longest.
      {3, 2932896, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<double>::lowest(),
       longestRx},
      {0, 1, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<double>::max(),
       longestRx},
  };
  SalesList sales;
  for (const std::string& store : stores) sales.addStore(store);
  for (const Case& c : cases) sales.push_back({c.store, c.day, c.din, c.quantity, c.rxNum});

  // One SaleRecords for all, as a file's writer uses it.
  SaleRecords records;
  SaleTexts texts;
  constexpr char kUntouched = '\x01';
  for (std::size_t i = 0; i < sales.size(); ++i) {
    const sale& s = sales[i];
    const std::string_view store = sales.storeName(s);
    SCOPED_TRACE("sale " + std::to_string(i));
    texts.set(s);
    std::string central;
    std::string purchase;
    appendQuotedRecord(std::vector<std::string_view>{texts.din(), texts.date(), texts.quantity(),
                                                     texts.rxNum(), store},
                       &central);
    appendQuotedRecord(std::vector<std::string_view>{texts.rxNum(), texts.din(), "1",
                                                     texts.quantity(), texts.date()},
                       &purchase);

    // Exactly the room promised, and a byte past it that must stay as it was.
    std::string room(SaleRecords::kMaxSize + store.size() + 1, kUntouched);
    const char* end = records.writeCentral(s, store, room.data());
    EXPECT_EQ(central, std::string_view(room.data(), end));
    EXPECT_EQ(kUntouched, room.back());

    room.assign(SaleRecords::kMaxSize + 1, kUntouched);
    end = records.writePurchase(s, room.data());
    EXPECT_EQ(purchase, std::string_view(room.data(), end));
    EXPECT_EQ(kUntouched, room.back());
  }
}

}  // namespace
}  // namespace rxsplit
