#include "report/sale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "perioddate/perioddate.h"
#include "process/largepages.h"
#include "testing/texts.h"

namespace rxsplit {
namespace {

TEST(TransactionNumber, DigitsReadAndWrittenBack) {
  struct Case {
    std::string digits;
    bool whole;
    bool minus;
  };
  // "00000" sits on the limit of four leading zeros, its fifth zero being the value. "1-0" shows
  // that a minus digit of 0 still differs from no minus at all.
  const Case cases[] = {
      {"17726178", true, false},          {"1", true, false},        {"0", true, false},
      {"0755567", false, false},          {"0000567", false, false}, {"00000", false, false},
      {"190961-5", false, true},          {"08427-5", false, true},  {"1-0", false, true},
      {"72057594037927935", true, false},  // the largest value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    std::optional<TransactionNumber> number = TransactionNumber::fromDigits(c.digits);
    ASSERT_TRUE(number);
    EXPECT_EQ("T" + c.digits, rxNumText(*number));
    EXPECT_EQ(c.whole, number->isWhole());
    EXPECT_EQ(c.minus, number->hasMinus());
  }
  EXPECT_EQ(TransactionNumber::whole(755567), TransactionNumber::fromDigits("755567"));
  // Leading zeros are part of the identity: the same value with one zero in front is another
  // number.
  EXPECT_NE(TransactionNumber::whole(755567), TransactionNumber::fromDigits("0755567"));
  EXPECT_EQ("T755567", rxNumText(TransactionNumber::whole(755567)));
}

// Every count of digits, of leading zeros and the minus or none, as the
// parts are joined by hand; nothing past kMaxTextSize is written.
TEST(TransactionNumber, TextOfEveryShape) {
  std::vector<std::uint64_t> values = {0, 1, 9, 10, 99, 100, 755567, 17726178, 99999999};
  values.insert(values.end(), {100000000, 190961, 1234567890123456, TransactionNumber::kMaxValue});
  for (std::uint64_t power = 10; power <= TransactionNumber::kMaxValue; power *= 10) {
    values.insert(values.end(), {power - 1, power, power + 1, power * 7 / 3});
  }
  for (std::uint64_t value = 1; value <= TransactionNumber::kMaxValue; value = value * 3 / 2 + 1) {
    values.push_back(value);
  }
  constexpr char kUntouched = '\x01';
  for (std::uint64_t value : values) {
    for (unsigned zeros = 0; zeros <= 4; ++zeros) {
      for (std::optional<unsigned> minus :
           {std::optional<unsigned>(), std::optional<unsigned>(0u), std::optional<unsigned>(9u)}) {
        std::string expected = "T" + std::string(zeros, '0') + std::to_string(value);
        if (minus) expected += "-" + std::to_string(*minus);
        SCOPED_TRACE(expected);
        char text[TransactionNumber::kMaxTextSize + 1];
        std::fill(std::begin(text), std::end(text), kUntouched);
        const TransactionNumber number = TransactionNumber::fromParts(value, zeros, minus);
        const char* end = number.writeText(text);
        ASSERT_EQ(expected, std::string(static_cast<const char*>(text), end));
        ASSERT_EQ(kUntouched, text[TransactionNumber::kMaxTextSize]);
      }
    }
  }
}

TEST(TransactionNumber, TextsThatAreNoTransactionNumber) {
  // "1-12" has no "-" in the last place but one, so the "-" reaches the digit loop and fails
  // there. 72057594037927936 is 2^56, one more than fits.
  const std::string bad[] = {"",
                             "-5",
                             "5-",
                             "5--1",
                             "5-x",
                             "12a4",
                             "000000567",
                             " 1",
                             "1 ",
                             "+1",
                             "1-12",
                             "72057594037927936",
                             "99999999999999999999"};
  for (const std::string& digits : bad) {
    SCOPED_TRACE(digits);
    EXPECT_FALSE(TransactionNumber::fromDigits(digits));
  }
}

// Every day from 0000-01-01 to 9999-12-31, as the period dates write it.
TEST(DayText, EveryDayOfTheYearsAsThePeriodDatesWriteIt) {
  using namespace std::chrono;
  const sys_days first = year_month_day(year(0), January, day(1));
  const sys_days last = year_month_day(year(9999), December, day(31));
  // Steps one calendar day at a time, so each leap day and the negative counts before 1970 are
  // covered. The assertion stops at the first mismatch rather than reporting millions.
  for (sys_days d = first; d <= last; d += days(1)) {
    auto count = static_cast<SaleDay>(d.time_since_epoch().count());
    std::string expected = periodDateText(year_month_day(d));
    ASSERT_EQ(expected, dayText(count)) << count;
  }
}

TEST(SalesList, ManyBlocksOfSalesAndTheirStores) {
  SalesList sales;
  EXPECT_TRUE(sales.empty());
  StoreId a = sales.addStore("A");
  StoreId b = sales.addStore("");
  const std::size_t count = 3 * 65536 + 5;
  for (std::size_t i = 0; i < count; ++i) {
    sales.push_back(sale{i % 3 == 0 ? b : a, static_cast<SaleDay>(i), static_cast<std::int64_t>(i),
                         static_cast<double>(i), TransactionNumber::whole(i)});
  }
  ASSERT_EQ(count, sales.size());
  EXPECT_EQ(2u, sales.storeCount());
  std::size_t i = 0;
  for (const sale& s : sales) {
    ASSERT_EQ(static_cast<std::int64_t>(i), s.din);
    ASSERT_EQ(&s, &sales[i]);
    // Each block on a large page's boundary, so no sale across two lines.
    const auto address = reinterpret_cast<std::uintptr_t>(&s);
    ASSERT_EQ(0u, address % sizeof(sale));
    if (i % 65536 == 0) {
      ASSERT_EQ(0u, address % kLargePageSize) << i;
    }
    ASSERT_EQ(i % 3 == 0 ? "" : "A", sales.storeName(s));
    ++i;
  }
  EXPECT_EQ(count, i);
  sales[count - 1].quantity += 0.5;
  EXPECT_EQ(static_cast<double>(count - 1) + 0.5, sales[count - 1].quantity);

  SalesList moved = std::move(sales);
  EXPECT_EQ(count, moved.size());
  EXPECT_EQ(static_cast<std::int64_t>(count - 1), moved[count - 1].din);
  moved.clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(0u, moved.storeCount());
  // Cleared, and moved from, a list fills again from its first block.
  // NOLINTNEXTLINE(bugprone-use-after-move): what a move leaves behind
  for (SalesList* again : {&moved, &sales}) {
    EXPECT_TRUE(again->empty());
    const StoreId store = again->addStore("B");
    for (std::size_t k = 0; k < 65536 + 1; ++k) {
      again->push_back(
          sale{store, 0, static_cast<std::int64_t>(k), 1.0, TransactionNumber::whole(k)});
    }
    ASSERT_EQ(65537u, again->size());
    EXPECT_EQ(65536, (*again)[65536].din);
    EXPECT_EQ("B", again->storeName((*again)[0]));
  }
  SalesList assigned;
  assigned = std::move(moved);
  EXPECT_EQ(65537u, assigned.size());
  EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move): a list moved from is empty
}

}  // namespace
}  // namespace rxsplit
