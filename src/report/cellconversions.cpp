#include "report/cellconversions.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace rxsplit {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view text, std::string_view lowerWord) {
  if (text.size() != lowerWord.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != lowerWord[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> parseDin(std::string_view cell) {
  std::string_view digits = cell;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (!isDigit(c)) return std::nullopt;
  }
  // from_chars takes a "-" but no "+".
  std::string_view text = cell[0] == '+' ? digits : cell;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parseQuantity(std::string_view cell) {
  std::string text;
  text.reserve(cell.size());
  for (char c : cell) {
    if (c != ',') text += c;
  }
  std::string_view s = text;

  bool negative = false;
  bool hasSign = !s.empty() && (s[0] == '+' || s[0] == '-');
  if (hasSign) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (equalsIgnoringCase(s, "inf") || equalsIgnoringCase(s, "infinity")) {
    double inf = std::numeric_limits<double>::infinity();
    return negative ? -inf : inf;
  }
  if (!hasSign && equalsIgnoringCase(s, "nan")) return std::numeric_limits<double>::quiet_NaN();

  bool hex = s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  if (hex) s.remove_prefix(2);
  auto isMantissaDigit = hex ? isHexDigit : isDigit;
  // An underscore must stand between two digits of the same part.
  auto underscoreOk = [&s](std::size_t i, bool (*digit)(char)) {
    return i > 0 && digit(s[i - 1]) && i + 1 < s.size() && digit(s[i + 1]);
  };

  // from_chars gets the number without sign, "0x" and underscores. Besides,
  // keep the order of magnitude, to tell an overflow from an underflow when
  // from_chars reports the value out of range.
  std::string number;
  number.reserve(s.size());
  std::size_t i = 0;
  std::int64_t digits = 0;
  std::int64_t leadingDigits = 0;  // integer digits from the first non-zero one
  std::int64_t zerosAfterPoint = 0;  // fraction zeros before the first non-zero digit
  bool nonZero = false;
  bool point = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (isMantissaDigit(c)) {
      ++digits;
      if (c != '0') nonZero = true;
      if (!point && nonZero) ++leadingDigits;
      if (point && !nonZero) ++zerosAfterPoint;
      number += c;
    } else if (c == '_') {
      if (!underscoreOk(i, isMantissaDigit)) return std::nullopt;
    } else if (c == '.' && !point) {
      point = true;
      number += c;
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;

  constexpr std::int64_t kExponentLimit = 1'000'000'000'000;
  std::int64_t exponent = 0;
  if (i < s.size() && lower(s[i]) == (hex ? 'p' : 'e')) {
    number += s[i++];
    bool negativeExponent = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      negativeExponent = s[i] == '-';
      number += s[i++];
    }
    std::size_t exponentDigits = 0;
    for (; i < s.size(); ++i) {
      char c = s[i];
      if (isDigit(c)) {
        ++exponentDigits;
        exponent = std::min(exponent * 10 + (c - '0'), kExponentLimit);
        number += c;
      } else if (c == '_') {
        if (!underscoreOk(i, isDigit)) return std::nullopt;
      } else {
        break;
      }
    }
    if (exponentDigits == 0) return std::nullopt;
    if (negativeExponent) exponent = -exponent;
  } else if (hex) {
    return std::nullopt;  // a hexadecimal number needs its "p" exponent
  }
  if (i != s.size()) return std::nullopt;

  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                   hex ? std::chars_format::hex : std::chars_format::general);
  if (end != number.data() + number.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    std::int64_t digitWidth = hex ? 4 : 1;
    std::int64_t magnitude = leadingDigits > 0 ? (leadingDigits - 1) * digitWidth + exponent
                                               : -(zerosAfterPoint + 1) * digitWidth + exponent;
    if (magnitude >= 0) return std::nullopt;
    value = 0;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace rxsplit
