/*
 * Checks transaction numbers in the order a run makes them: a store name becomes four digits,
 * these with day and DIN become a base number, and IssuedNumbers makes that base unique. The first
 * two steps are compared with tables of worked values. The last is checked on short collision
 * chains and then, with random bases, against a plain search of a list, which must give the same
 * number at each step.
 */
#include "report/transactionnumbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "perioddate/perioddate.h"
#include "testing/texts.h"

namespace rxsplit {
namespace {

using namespace std::chrono;

TEST(ConvertStringToDigits, LastFourDigitsOfTheHexDigest) {
  struct Case {
    std::string store;
    std::string digits;
  } const cases[] = {
      {"abc", "1772"},      // 900150983cd24fb0d6963f7d28e17f72
      {"clinic", "0755"},   // 75371e7e4287a757bf721d999f0e75d5: the zero stays
      {"", "8427"},         // d41d8cd98f00b204e9800998ecf8427e
      {"Main St", "1909"},  // 0da0a392c93789cb6269f8f60419e09b
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    // Starts non-empty, so a call that appended to the string or left it alone would show.
    std::string digits = "stale";
    ASSERT_FALSE(convertStringToDigits(c.store, &digits));
    EXPECT_EQ(c.digits, digits);
  }
}

TEST(ConvertStringToDigits, FewDigitsArePaddedWithZeros) {
  struct Case {
    std::string hex;
    std::string digits;
  } const cases[] = {
      {"900150983cd24fb0d6963f7d28e17f72", "1772"}, {"abcdefabcdefabcdefabcdef12abcdef", "0012"},
      {"abcdefabcdef9abcdefabcdefabcdefa", "0009"}, {"abcdefabcdefabcdefabcdefabcdefab", "0000"},
      {"a1b2c3d4eeeeeeeeeeeeeeeeeeeeeeee", "1234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    // Taking the hex text directly reaches the padding without a store name whose digest has so
    // few digits: the second case holds just 1 and 2, which gives "0012".
    EXPECT_EQ(c.digits, lastFourDigits(c.hex));
  }
}

TEST(MakeInvoiceNumbers, StoreDigitsDayAndLastTwoOfTheDin) {
  struct Case {
    std::string storeNum;
    int dayNum;
    std::int64_t din;
    std::string txNum;
  } const cases[] = {
      {"1772", 61, 2245678, "17726178"},
      {"0755", 5, 1234567, "0755567"},
      {"8427", 366, 1111178, "842736678"},
      {"1772", 1, 10, "1772110"},
      {"1772", 1, 7, "1772107"},  // one digit is padded to two
      {"1772", 1, 0, "1772100"},
      {"1772", 1, -5, "17721-5"},  // no whole number
      {"1772", 1, -12, "1772112"},
      {"1772", 1, -10, "1772110"},
      {"1772", 1, std::numeric_limits<std::int64_t>::min(), "1772108"},
      {"1772", 1, std::numeric_limits<std::int64_t>::max(), "1772107"},
      {"0075", 12, 3, "00751203"},  // leading zeros stay
      {"0000", 9, -3, "00009-3"},
      {"0000", 100, 0, "000010000"},
  };
  // For "0755", day 5 and DIN 1234567 one leading zero is counted and the value runs 755, 7555,
  // 755567, which reads back as "0755567". The smallest int64 has no positive counterpart, so the
  // remainder, -8, is taken before the sign is dropped: "08".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.txNum);
    EXPECT_EQ(c.txNum, invoiceBaseText(c.storeNum, c.dayNum, c.din));
    EXPECT_EQ("T" + c.txNum, rxNumText(makeInvoiceNumbers(c.storeNum, c.dayNum, c.din)));
    // Equality is checked beside the text, because IssuedNumbers tells numbers that are not whole
    // apart by comparing them, not by their text.
    EXPECT_EQ(TransactionNumber::fromDigits(c.txNum),
              makeInvoiceNumbers(c.storeNum, c.dayNum, c.din));
  }
}

TEST(MakeInvoiceNumbers, WorkedExamples) {
  struct Case {
    std::string store;
    year_month_day date;
    std::int64_t din;
    std::string txNum;
  } const cases[] = {
      {"abc", 2020y / March / 1, 2245678, "17726178"},
      {"clinic", 2021y / January / 5, 1234567, "0755567"},
      {"abc", 2019y / March / 2, 2245678, "17726178"},  // day 61 as well
      {"abc", 2020y / December / 31, 2245678, "177236678"},
      {"", 2021y / January / 1, 7, "8427107"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.txNum);
    std::string storeNum;
    ASSERT_FALSE(convertStringToDigits(c.store, &storeNum));
    // The leap day decides the day number: 1 March 2020 is 31 + 29 + 1 = 61, and 2 March 2019 is
    // 31 + 28 + 2 = 61.
    EXPECT_EQ("T" + c.txNum, rxNumText(makeInvoiceNumbers(storeNum, dayOfYear(c.date), c.din)));
    std::string txNum;
    ASSERT_FALSE(storeInvoiceBaseText(c.din, c.date, c.store, &txNum));
    EXPECT_EQ(c.txNum, txNum);
  }
}

/// The number `numbers` issues for the base number `base`, as digits.
std::string issue(IssuedNumbers* numbers, const std::string& base) {
  std::optional<TransactionNumber> number = TransactionNumber::fromDigits(base);
  // Returned as text that equals no number, so the caller's comparison fails and shows the base at
  // fault.
  if (!number) return "not a base number: " + base;
  // Drops the "T" that rxNumText puts in front.
  return rxNumText(numbers->issue(*number)).substr(1);
}

TEST(IssuedNumbers, CollisionChains) {
  struct Case {
    std::string name;
    std::vector<std::string> bases;
    std::vector<std::string> issued;
  } const cases[] = {
      {"free numbers stay", {"17726178", "0755567"}, {"17726178", "0755567"}},
      {"a taken number moves on by one", {"17726178", "17726178"}, {"17726178", "17726179"}},
      {"a moved number takes a later base, which moves on in turn",
       {"17726178", "17726178", "17726179", "17726180"},
       {"17726178", "17726179", "17726180", "17726181"}},
      {"a leading zero is lost when moved on",
       {"0755567", "0755567", "0755567"},
       {"0755567", "755568", "755569"}},
      {"a leading-zero base and its integer are different numbers",
       {"755567", "0755567", "0755567"},
       {"755567", "0755567", "755568"}},
      {"a moved-on number takes the integer form",
       {"0755567", "0755567", "755568"},
       {"0755567", "755568", "755569"}},
      {"a base that is no whole number counts as 0 when taken",
       {"17721-5", "17721-5", "17721-5", "1", "4"},
       {"17721-5", "1", "2", "3", "4"}},
      {"runs join", {"100", "102", "100", "100", "100"}, {"100", "102", "101", "103", "104"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, since an issued number stays taken for the life of the object.
    IssuedNumbers numbers;
    std::vector<std::string> issued;
    // The order of the bases matters. In "runs join", 100 and 102 are taken first; the next 100
    // gets 101, the one after starts at 101, passes 102 and gets 103, and the last gets 104.
    for (const std::string& base : c.bases) issued.push_back(issue(&numbers, base));
    EXPECT_EQ(c.issued, issued);
  }
}

// The rule as written: look through every number given out, move on by one
// while the candidate is among them.
std::string issueByWalking(std::vector<std::string>* given, std::string txNum) {
  for (;;) {
    bool found = false;
    // Texts are compared, not values, so "0755567" does not collide with "755567".
    for (const std::string& rx : *given) found = found || rx == txNum;
    if (!found) break;
    // stoll drops leading zeros, so a taken "0755567" moves on to "755568"; a text with "-" counts
    // as 0 and moves on to "1".
    std::int64_t value = txNum.find('-') == std::string::npos ? std::stoll(txNum) : 0;
    txNum = std::to_string(value + 1);
  }
  given->push_back(txNum);
  return txNum;
}

TEST(IssuedNumbers, SameAsWalkingTheList) {
  // The fixed seed gives the same bases on every run, so a failure can be repeated.
  std::mt19937 random(4);
  // Few bases close together make long runs; more bases spread wider make
  // many short runs that grow into each other from both sides; bases far
  // apart take many blocks of 64 numbers, so the table of them grows.
  for (unsigned spread : {60u, 400u, 1000000u}) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE("spread " + std::to_string(spread) + ", round " + std::to_string(round));
      // The object and the list start empty together and must be given the same bases in the same
      // order.
      IssuedNumbers numbers;
      std::vector<std::string> given;
      for (int i = 0; i < 300; ++i) {
        std::string base = std::to_string(1000 + random() % spread);
        // About one base in eight gets a leading zero and one in eight a "-". The latter have just
        // three texts, so their repeats soon build a second run from 1 upwards, far below the
        // bases from 1000 on.
        switch (random() % 8) {
          case 0:
            base = "0" + base;
            break;
          case 1:
            base = "1-" + std::to_string(random() % 3);
            break;
          default:
            break;
        }
        SCOPED_TRACE(base);
        // Stops at the first difference, since from there on the two hold different numbers and
        // later mismatches would tell nothing.
        ASSERT_EQ(issueByWalking(&given, base), issue(&numbers, base));
      }
    }
  }
}

}  // namespace
}  // namespace rxsplit
