#include "report/cellconversions.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace rxsplit {
namespace {

// The whole cell must be an optional sign and decimal digits whose value fits a signed 64-bit
// integer. Leading zeros do not count towards the range: a long row of them before
// 9223372036854775807 still gives the largest value.
TEST(ParseDin, WholeCellSignedDecimal) {
  struct Case {
    std::string cell;
    std::int64_t value;
  } const cases[] = {
      {"2245678", 2245678},
      {"02245678", 2245678},
      {"+2245678", 2245678},
      {"-2245678", -2245678},
      {"0", 0},
      {"-0", 0},
      {"0000007", 7},
      {"+7", 7},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"000000000000000000000000009223372036854775807", std::numeric_limits<std::int64_t>::max()},
      // Up to eighteen digits are summed in a loop, longer cells converted.
      {"999999999999999999", 999999999999999999},
      {"-999999999999999999", -999999999999999999},
      {"+999999999999999999", 999999999999999999},
      {"1000000000000000000", 1000000000000000000},
      {"0000000000000000001", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    std::optional<std::int64_t> din = parseDin(c.cell);
    // An assertion rather than an expectation, because the next line dereferences the optional and
    // an empty one must end the test first.
    ASSERT_TRUE(din.has_value());
    EXPECT_EQ(c.value, *din);
  }

  // The two nineteen-digit cells lie one past either end of the 64-bit range, so they must be
  // refused, not wrapped or clamped. The last cell is built with its length, since a conversion
  // from the bare literal would stop at the zero byte and leave a valid "7".
  const std::string bad[] = {
      "",
      " 2245678",
      "2245678 ",
      "2245678.0",
      "2,245,678",
      "+",
      "-",
      "+-7",
      "-+7",
      "++7",
      "0x10",
      "1e3",
      "1_000",
      "٣",
      "9223372036854775808",
      "-9223372036854775809",
      std::string("7\0", 2),
  };
  for (const std::string& cell : bad) {
    SCOPED_TRACE(cell);
    EXPECT_FALSE(parseDin(cell).has_value());
  }
}

TEST(ParseDin, EightCharactersReadAtOnceAgreeWithTheRule) {
  const std::string cells[] = {
      "02245678", "00000000", "99999999", "12345678", "87654321", "00000001", "10000000",
      "+2245678", "-2245678", "2245678 ", " 2245678", "0224567x", "x2245678",
  };
  for (const std::string& cell : cells) {
    SCOPED_TRACE(cell);
    EXPECT_EQ(parseDinDigitByDigit(cell), parseDin(cell));
  }
  // Every byte at every place of an eight-digit cell: the bytes next to the
  // digits ('/' and ':'), those whose nibbles look like a digit's (0x3A to
  // 0x3F, 0x70 to 0x79, 0xB0 to 0xB9), the ones that carry when six is
  // added (0xFA to 0xFF) and zero.
  for (std::size_t place = 0; place < 8; ++place) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string cell = "13579246";
      cell[place] = static_cast<char>(byte);
      SCOPED_TRACE(testing::Message() << "place " << place << ", byte " << byte);
      EXPECT_EQ(parseDinDigitByDigit(cell), parseDin(cell));
    }
  }
  // Each digit's weight, and every digit at every place.
  for (std::size_t place = 0; place < 8; ++place) {
    for (char digit = '0'; digit <= '9'; ++digit) {
      std::string cell = "00000000";
      cell[place] = digit;
      ASSERT_EQ(parseDinDigitByDigit(cell), parseDin(cell)) << cell;
      cell = "99999999";
      cell[place] = digit;
      ASSERT_EQ(parseDinDigitByDigit(cell), parseDin(cell)) << cell;
    }
  }
}

TEST(ParseQuantity, Numbers) {
  const double maxDouble = std::numeric_limits<double>::max();
  const double minSubnormal = std::numeric_limits<double>::denorm_min();
  struct Case {
    std::string cell;
    double value;
  } const cases[] = {
      {"12", 12},
      {"1,234.5", 1234.5},
      {"1,000", 1000},
      {"12,345,678", 12345678},
      {"-1,234.5", -1234.5},
      {"+999,999.25", 999999.25},
      {"1,000e3", 1e6},
      {"1,000.5e-1", 100.05},
      {"0,000", 0},
      {"-12", -12},
      {"+12", 12},
      {".5", 0.5},
      {"5.", 5},
      {"0.1", 0.1},
      {"1e3", 1000},
      {"1E+3", 1000},
      {"25e-1", 2.5},
      {"1_000.000_1", 1000.0001},
      {"1e1_0", 1e10},
      {"0x1p0", 1},
      {"0X1.8P1", 3},
      {"-0x.8p1", -1},
      {"0x1.p-2", 0.25},
      {"0x1_0p0", 16},
      {"0xAbCp0", 2748},
      {"0x1.fffffffffffffp1023", maxDouble},
      {"0x1p-1074", minSubnormal},
      // Correctly rounded, halfway cases to even.
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740993.000000000000000000000001", 9007199254740994.0},
      {"0x1.00000000000008p0", 1.0},
      {"0x1.00000000000018p0", 1.0000000000000004},
      {"0x1.000000000000080000000001p0", 1.0000000000000002},
      {"1.7976931348623157e308", maxDouble},
      {"4.9406564584124654e-324", minSubnormal},
      {"2.4703282292062328e-324", minSubnormal},
      // Too small for a double rounds to zero; only too large fails.
      {"2.4703282292062327e-324", 0},
      {"1e-400", 0},
      {"-1e-400", -0.0},
      {"0x1p-1075", 0},
      {"0.00000000000000000000000000000000000000000001e-300", 0},
      {"0e99999999999999999999", 0},
      {"1" + std::string(400, '0') + "e-400", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    std::optional<double> qty = parseQuantity(c.cell);
    ASSERT_TRUE(qty.has_value());
    EXPECT_EQ(c.value, *qty);
    EXPECT_EQ(std::signbit(c.value), std::signbit(*qty));
  }
}

TEST(ParseQuantity, CommasOnlySeparateThousands) {
  // Each of these would read as another number if the commas were dropped.
  const std::string bad[] = {
      "0,5",     "7,5",       "1.234,5",   "12,34",     "1,2,3",     "1,0000",    "1234,567",
      ",5",      "5,",        "1,,000",    ",1,,2,",    "-0,5",      "1,000,00",  "1.5,000",
      "1e1,000", "0x1,000p0", "1_000,000", "1,000_000", "1,000.5_5", "1,000e1_0", "0,x1p0",
  };
  for (const std::string& cell : bad) {
    SCOPED_TRACE(cell);
    EXPECT_FALSE(parseQuantity(cell).has_value());
  }
}

// The words for infinity and NaN are refused in any mix of case shown here, with or without a
// sign. "1e309" belongs with them because it is above the largest double, about 1.8e308, and would
// otherwise round to infinity.
TEST(ParseQuantity, InfinityAndNotANumberAreNoQuantities) {
  const std::string bad[] = {
      "inf", "INF", "+Inf", "-inf", "infinity", "-INFINITY", "iNfInItY",
      "nan", "NaN", "NAN",  "+nan", "-NaN",     "1e309",     "-1e309",
  };
  for (const std::string& cell : bad) {
    SCOPED_TRACE(cell);
    EXPECT_FALSE(parseQuantity(cell).has_value());
  }
}

// A hexadecimal number needs its p exponent, so "0x1" is refused while "0x1p0" is read, and an
// underscore must stand between two digits. "0x1.fffffffffffff8p1023" lies exactly halfway between
// the largest double and 2 to the power 1024; the tie goes to the even side, which is upwards, so
// it overflows.
TEST(ParseQuantity, NotNumbers) {
  const std::string bad[] = {
      "",
      ",",
      "12 ",
      " 12",
      "1 2",
      "+",
      "-",
      ".",
      "e3",
      "1e",
      "1e+",
      "1e-",
      "1.2.3",
      "--1",
      "+-1",
      "1..2",
      "0x",
      "0x1",
      "0x1.8",
      "0xp1",
      "0x.p1",
      "0x1e3",
      "0x1p",
      "1p3",
      "1_",
      "_1",
      "1__0",
      "1_.5",
      "1._5",
      "1_e3",
      "1e_3",
      "1e3_",
      "0x_1p0",
      "0x1_p0",
      "0x1p_1",
      "12abc",
      "infinite",
      "infinit",
      "in",
      "+nan",
      "-nan",
      "nan(1)",
      "nana",
      "1e309",
      "-1e309",
      "1.7976931348623159e308",
      "0x1p1024",
      "0x1.fffffffffffff8p1023",
      "1e99999999999999999999",
      std::string(400, '9'),
      "١٢",
      "1\xC2\xA0",
      std::string("1\0", 2),
  };
  for (const std::string& cell : bad) {
    SCOPED_TRACE(cell);
    EXPECT_FALSE(parseQuantity(cell).has_value());
  }
}

// The plain forms are taken without the general conversion: whatever they
// take must be what from_chars makes of the digits without their commas,
// and parseQuantity's answer for every other cell stays the general one.
TEST(ParsePlainQuantity, TakesOnlyPlainFormsAndGivesTheNearestDouble) {
  // The reference value: the cell without its commas, converted by the standard library, which
  // rounds to the nearest double. The conversion's error code is not looked at, so this suits
  // cells already known to be plain numbers.
  auto nearest = [](std::string_view cell) {
    std::string digits;
    for (char c : cell) {
      if (c != ',') digits += c;
    }
    double value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
  };
  // These cells hold at most fifteen digits, leading zeros included: "0.00000000000001" has
  // exactly fifteen. An integer of that length is below 2 to the power 53 and so exact in a
  // double, as are the powers of ten up to 10 to the 14, so a single division of the two gives the
  // nearest double.
  std::vector<std::string> taken = {
      "0",
      "30",
      "100",
      "0.5",
      "2.5",
      "7.5",
      "0.25",
      "1,000",
      "1,500",
      "12,345.25",
      "999,999,999",
      "1,000,000.1",
      "0.1",
      "0.3",
      "00.5",
      "0001",
      "123456789012345",
      "12345678901234.5",
      "0.00000000000001",
      "999999999999999",
      "9,007,199,254,740.99",
  };
  // Numbers the rule must round: fractions that are no binary fraction,
  // with every count of digits up to fifteen.
  std::uint64_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    // The fixed seed and the defined wrap-around of unsigned arithmetic make the same cells on
    // every run, so a failure can be repeated.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift leaves 50 bits, at most sixteen digits, and substr cuts them to between one and
    // fifteen. A number shorter than the asked length is taken whole.
    const std::string digits = std::to_string(seed >> 14).substr(0, 1 + i % 15);
    const std::size_t point = (seed >> 7) % (digits.size() + 1);
    // A point at either end is left out, since ".5" and "5." are not plain forms. With the digits
    // "12345" and point 2 the cell is "12.345".
    taken.push_back(point == 0 || point == digits.size()
                        ? digits
                        : digits.substr(0, point) + "." + digits.substr(point));
  }
  for (const std::string& cell : taken) {
    SCOPED_TRACE(cell);
    std::optional<double> plain = parsePlainQuantity(cell);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(nearest(cell), *plain);
    // Compares two optionals, so parseQuantity must both accept the cell and agree on its value.
    EXPECT_EQ(plain, parseQuantity(cell));
  }

  struct Other {
    std::string cell;
    std::optional<double> quantity;  // parseQuantity's
  };
  // Being declined as plain says nothing about whether a cell is a number: "-1" and "1e3" are
  // declined and still read by parseQuantity, while "1,00" is refused by both.
  const Other others[] = {
      {"1234567890123456", 1234567890123456.0},  // sixteen digits
      {"123456789012345.6", 123456789012345.6},
      {"0.1234567890123456", 0.1234567890123456},
      {"-1", -1.0},
      {"+1", 1.0},
      {"-0", -0.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e3", 1000.0},
      {"1_000", 1000.0},
      {"0x1p0", 1.0},
      {"1,000e1", 10000.0},
      {"1,00", std::nullopt},
      {"1,0000", std::nullopt},
      {",000", std::nullopt},
      {"1234,567", std::nullopt},
      {"1,000,", std::nullopt},
      {"1.", 1.0},
      {"1.5.", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"1 ", std::nullopt},
  };
  for (const Other& c : others) {
    SCOPED_TRACE(c.cell);
    EXPECT_FALSE(parsePlainQuantity(c.cell).has_value());
    EXPECT_EQ(c.quantity, parseQuantity(c.cell));
  }
}

}  // namespace
}  // namespace rxsplit
