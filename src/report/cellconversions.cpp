#include "report/cellconversions.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "text/ascii.h"

namespace rxsplit {

namespace {

constexpr bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// Where the quantity grammar stands after the bytes read so far. The
/// thousands groups are counted in the states, and a number with a comma
/// has states of its own (the G ones) in which no underscore may come.
enum class QuantityState : std::uint8_t {
  Start,   // a sign may come
  Signed,  // the mantissa begins
  Zero,    // a first "0": "0x" makes the number hexadecimal
  Int1,    // one to three integer digits: a comma may follow
  Int2,
  Int3,
  IntPlain,  // more integer digits, or digits after an underscore: no comma may follow
  IntSep,    // an underscore in the integer part: a digit must follow
  Group0,    // a thousands comma: three digits must follow
  Group1,
  Group2,
  Group3,      // a whole group of three
  PointFirst,  // a point before any digit: a digit must follow
  AfterPoint,  // a point after integer digits
  Fraction,
  FractionSep,
  AfterPointG,
  FractionG,
  ExpStart,  // "e", or "p" after a hexadecimal mantissa
  ExpSign,
  Exp,
  ExpSep,
  ExpStartG,
  ExpSignG,
  ExpG,
  HexStart,  // after "0x"
  HexInt,
  HexIntSep,
  HexPointFirst,
  HexAfterPoint,
  HexFraction,
  HexFractionSep,
  Failed,
};

/// What the scanner does with a byte, by the grammar.
enum class QuantityAction : std::uint8_t {
  Skip,       // a "+", a comma, an underscore
  Negative,   // the leading "-"
  HexPrefix,  // the "x" of "0x": the "0" before it is no digit
  IntegerDigit,
  Point,
  FractionDigit,
  ExponentLetter,
  ExponentSign,
  ExponentDigit,
  Fail,
};

struct QuantityStep {
  QuantityState next;
  QuantityAction action;
};

constexpr QuantityStep kFail{QuantityState::Failed, QuantityAction::Fail};

/// The grammar of a quantity cell: the next state and the action for the
/// byte `c` in `state`.
constexpr QuantityStep quantityTransition(QuantityState state, char c) {
  using S = QuantityState;
  using A = QuantityAction;
  using T = QuantityStep;
  const bool digit = isDigit(c);
  const bool hexDigit = isHexDigit(c);
  const bool sign = c == '+' || c == '-';
  const bool exponent = lower(c) == 'e';
  const bool hexExponent = lower(c) == 'p';
  switch (state) {
    case S::Start:
      if (sign) return {S::Signed, c == '-' ? A::Negative : A::Skip};
      return quantityTransition(S::Signed, c);
    case S::Signed:
      if (c == '0') return {S::Zero, A::IntegerDigit};
      if (digit) return {S::Int1, A::IntegerDigit};
      return c == '.' ? T{S::PointFirst, A::Point} : kFail;
    case S::Zero:
      if (lower(c) == 'x') return {S::HexStart, A::HexPrefix};
      return quantityTransition(S::Int1, c);
    case S::Int1:
    case S::Int2:
    case S::Int3:
    case S::IntPlain:
      if (digit) {
        const S more = state == S::Int1 ? S::Int2 : state == S::Int2 ? S::Int3 : S::IntPlain;
        return {more, A::IntegerDigit};
      }
      if (c == ',') return state == S::IntPlain ? kFail : T{S::Group0, A::Skip};
      if (c == '_') return {S::IntSep, A::Skip};
      if (c == '.') return {S::AfterPoint, A::Point};
      return exponent ? T{S::ExpStart, A::ExponentLetter} : kFail;
    case S::IntSep:
      return digit ? T{S::IntPlain, A::IntegerDigit} : kFail;
    case S::Group0:
      return digit ? T{S::Group1, A::IntegerDigit} : kFail;
    case S::Group1:
      return digit ? T{S::Group2, A::IntegerDigit} : kFail;
    case S::Group2:
      return digit ? T{S::Group3, A::IntegerDigit} : kFail;
    case S::Group3:
      if (c == ',') return {S::Group0, A::Skip};
      if (c == '.') return {S::AfterPointG, A::Point};
      return exponent ? T{S::ExpStartG, A::ExponentLetter} : kFail;
    case S::PointFirst:
      return digit ? T{S::Fraction, A::FractionDigit} : kFail;
    case S::AfterPoint:
    case S::Fraction:
      if (digit) return {S::Fraction, A::FractionDigit};
      if (c == '_' && state == S::Fraction) return {S::FractionSep, A::Skip};
      return exponent ? T{S::ExpStart, A::ExponentLetter} : kFail;
    case S::FractionSep:
      return digit ? T{S::Fraction, A::FractionDigit} : kFail;
    case S::AfterPointG:
    case S::FractionG:
      if (digit) return {S::FractionG, A::FractionDigit};
      return exponent ? T{S::ExpStartG, A::ExponentLetter} : kFail;
    case S::ExpStart:
      if (sign) return {S::ExpSign, A::ExponentSign};
      return quantityTransition(S::ExpSign, c);
    case S::ExpSign:
    case S::ExpSep:
      return digit ? T{S::Exp, A::ExponentDigit} : kFail;
    case S::Exp:
      if (digit) return {S::Exp, A::ExponentDigit};
      return c == '_' ? T{S::ExpSep, A::Skip} : kFail;
    case S::ExpStartG:
      if (sign) return {S::ExpSignG, A::ExponentSign};
      return quantityTransition(S::ExpSignG, c);
    case S::ExpSignG:
    case S::ExpG:
      return digit ? T{S::ExpG, A::ExponentDigit} : kFail;
    case S::HexStart:
      if (hexDigit) return {S::HexInt, A::IntegerDigit};
      return c == '.' ? T{S::HexPointFirst, A::Point} : kFail;
    case S::HexInt:
      if (hexDigit) return {S::HexInt, A::IntegerDigit};
      if (c == '_') return {S::HexIntSep, A::Skip};
      if (c == '.') return {S::HexAfterPoint, A::Point};
      return hexExponent ? T{S::ExpStart, A::ExponentLetter} : kFail;
    case S::HexIntSep:
      return hexDigit ? T{S::HexInt, A::IntegerDigit} : kFail;
    case S::HexPointFirst:
    case S::HexFractionSep:
      return hexDigit ? T{S::HexFraction, A::FractionDigit} : kFail;
    case S::HexAfterPoint:
    case S::HexFraction:
      if (hexDigit) return {S::HexFraction, A::FractionDigit};
      if (c == '_' && state == S::HexFraction) return {S::HexFractionSep, A::Skip};
      return hexExponent ? T{S::ExpStart, A::ExponentLetter} : kFail;
    case S::Failed:
      return kFail;
  }
  return kFail;
}

/// Whether a quantity may end in `state`: a hexadecimal number only after
/// its exponent, a grouped one only after a whole group.
constexpr bool quantityMayEnd(QuantityState state) {
  using S = QuantityState;
  switch (state) {
    case S::Zero:
    case S::Int1:
    case S::Int2:
    case S::Int3:
    case S::IntPlain:
    case S::Group3:
    case S::AfterPoint:
    case S::Fraction:
    case S::AfterPointG:
    case S::FractionG:
    case S::Exp:
    case S::ExpG:
      return true;
    default:
      return false;
  }
}

/// A number's text as from_chars takes it, without sign, "0x", commas and
/// underscores, and the order of its magnitude: enough to tell an overflow
/// from an underflow when from_chars finds the value out of range.
struct NumberText {
  bool negative = false;
  bool hex = false;
  std::string number;
  bool nonZero = false;              // a non-zero mantissa digit has come
  std::int64_t leadingDigits = 0;    // integer digits from the first non-zero one
  std::int64_t zerosAfterPoint = 0;  // fraction zeros before the first non-zero digit
  bool negativeExponent = false;
  std::int64_t exponent = 0;

  /// Does what `action` says with the byte `c`.
  void take(QuantityAction action, char c) {
    constexpr std::int64_t kExponentLimit = 1'000'000'000'000;
    switch (action) {
      case QuantityAction::Skip:
      case QuantityAction::Fail:
        return;
      case QuantityAction::Negative:
        negative = true;
        return;
      case QuantityAction::HexPrefix:
        hex = true;
        number.clear();
        return;
      case QuantityAction::IntegerDigit:
        if (c != '0') nonZero = true;
        if (nonZero) ++leadingDigits;
        number += c;
        return;
      case QuantityAction::FractionDigit:
        if (c != '0') nonZero = true;
        if (!nonZero) ++zerosAfterPoint;
        number += c;
        return;
      case QuantityAction::ExponentSign:
        negativeExponent = c == '-';
        number += c;
        return;
      case QuantityAction::ExponentDigit:
        exponent = std::min(exponent * 10 + (c - '0'), kExponentLimit);
        number += c;
        return;
      case QuantityAction::Point:
      case QuantityAction::ExponentLetter:
        number += c;
        return;
    }
  }
};

/// The text of the quantity cell `cell` scanned by the grammar; nothing when
/// the cell breaks it.
std::optional<NumberText> scanQuantity(std::string_view cell) {
  NumberText text;
  text.number.reserve(cell.size());
  QuantityState state = QuantityState::Start;
  for (const char c : cell) {
    const QuantityStep step = quantityTransition(state, c);
    if (step.action == QuantityAction::Fail) return std::nullopt;
    text.take(step.action, c);
    state = step.next;
  }
  if (!quantityMayEnd(state)) return std::nullopt;
  if (text.negativeExponent) text.exponent = -text.exponent;
  return text;
}

/// The value of a scanned number: nothing for an overflow, zero for an
/// underflow.
std::optional<double> convertNumber(const NumberText& text) {
  const std::string& number = text.number;
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                   text.hex ? std::chars_format::hex : std::chars_format::general);
  if (end != number.data() + number.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    const std::int64_t digitWidth = text.hex ? 4 : 1;
    const std::int64_t magnitude = text.leadingDigits > 0
                                       ? (text.leadingDigits - 1) * digitWidth + text.exponent
                                       : -(text.zerosAfterPoint + 1) * digitWidth + text.exponent;
    if (magnitude >= 0) return std::nullopt;
    return 0.0;
  }
  if (ec != std::errc()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::int64_t> parseDinDigitByDigit(std::string_view cell) {
  std::string_view digits = cell;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  // Eighteen digits always fit; a longer cell is left to from_chars, which
  // tells an overflow.
  std::uint64_t magnitude = 0;
  for (char c : digits) {
    if (!isDigit(c)) return std::nullopt;
    magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
  }
  if (digits.size() <= 18) {
    const auto value = static_cast<std::int64_t>(magnitude);
    return cell[0] == '-' ? -value : value;
  }
  // from_chars takes a "-" but no "+".
  std::string_view text = cell[0] == '+' ? digits : cell;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parsePlainQuantity(std::string_view cell) {
  constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::uint64_t mantissa = 0;
  std::size_t digits = 0;
  std::size_t i = 0;
  std::size_t group = 0;  // digits since the start or the last comma
  bool grouped = false;
  for (; i < cell.size(); ++i) {
    const char c = cell[i];
    if (isDigit(c)) {
      mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
      ++digits;
      ++group;
    } else if (c == ',' && (grouped ? group == 3 : group >= 1 && group <= 3)) {
      grouped = true;
      group = 0;
    } else {
      break;
    }
  }
  if (group == 0 || (grouped && group != 3)) return std::nullopt;
  std::size_t fractionDigits = 0;
  if (i < cell.size() && cell[i] == '.') {
    for (++i; i < cell.size() && isDigit(cell[i]); ++i) {
      mantissa = mantissa * 10 + static_cast<unsigned>(cell[i] - '0');
      ++fractionDigits;
    }
    if (fractionDigits == 0) return std::nullopt;
  }
  if (i != cell.size() || digits + fractionDigits > 15) return std::nullopt;
  return static_cast<double>(mantissa) / kPowersOfTen[fractionDigits];
}

std::optional<double> parseQuantity(std::string_view cell) {
  if (std::optional<double> plain = parsePlainQuantity(cell)) return plain;
  const std::optional<NumberText> text = scanQuantity(cell);
  if (!text) return std::nullopt;
  std::optional<double> value = convertNumber(*text);
  if (value && text->negative) *value = -*value;
  return value;
}

}  // namespace rxsplit
