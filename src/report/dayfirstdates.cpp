#include "report/dayfirstdates.h"

#include "text/ascii.h"
#include "text/visibletext.h"

namespace rxsplit {

namespace {

/// The two numbers of a date of the forms m/d, m/d/yy, m/d/yyyy (and with
/// dots), and which form it is; none for any other text. A time may follow
/// the year after a space.
struct Numbers {
  int first = 0;
  int second = 0;
  int form = 0;
};

std::optional<Numbers> numbersOf(std::string_view cell) {
  std::size_t at = 0;
  auto number = [&](std::size_t most, int* value) {
    std::size_t digits = 0;
    *value = 0;
    while (at < cell.size() && isDigit(cell[at]) && digits < most + 1) {
      *value = *value * 10 + (cell[at] - '0');
      ++at;
      ++digits;
    }
    return digits;
  };
  Numbers numbers;
  const std::size_t firstDigits = number(2, &numbers.first);
  if (firstDigits == 0 || firstDigits > 2 || at == cell.size()) return std::nullopt;
  const char separator = cell[at];
  if (separator != '/' && separator != '.') return std::nullopt;
  ++at;
  const std::size_t secondDigits = number(2, &numbers.second);
  if (secondDigits == 0 || secondDigits > 2) return std::nullopt;
  int yearKind = 0;
  if (at < cell.size() && cell[at] == separator) {
    ++at;
    int year = 0;
    const std::size_t yearDigits = number(4, &year);
    if (yearDigits != 2 && yearDigits != 4) return std::nullopt;
    yearKind = yearDigits == 2 ? 1 : 2;
  }
  if (at < cell.size() && cell[at] != ' ') return std::nullopt;
  numbers.form = (separator == '/' ? 0 : 3) + yearKind;
  return numbers;
}

}  // namespace

void DayFirstDates::consider(std::int64_t line, std::string_view cell, bool read) {
  // Most reports write the year first; they end here.
  if (cell.size() < 3 || !isDigit(cell[0]) ||
      (cell[1] != '/' && cell[1] != '.' && cell[2] != '/' && cell[2] != '.')) {
    return;
  }
  const std::optional<Numbers> numbers = numbersOf(cell);
  if (!numbers) return;
  const bool secondIsMonth = numbers->second >= 1 && numbers->second <= 12;
  if (read && numbers->first <= 12 && secondIsMonth) {
    ambiguous_[numbers->form] = true;
  } else if (read && numbers->second > 12 && numbers->second <= 31) {
    monthFirst_[numbers->form] = true;
  } else if (!read && numbers->first > 12 && numbers->first <= 31 && secondIsMonth &&
             !firstDayFirst_[numbers->form]) {
    firstDayFirst_[numbers->form] = Shown{line, std::string(cell)};
  }
}

std::optional<DayFirstDates::Shown> DayFirstDates::shown() const {
  std::optional<Shown> first;
  for (int form = 0; form < kForms; ++form) {
    if (!ambiguous_[form] || monthFirst_[form] || !firstDayFirst_[form]) continue;
    if (!first || firstDayFirst_[form]->line < first->line) first = firstDayFirst_[form];
  }
  return first;
}

std::string dayFirstRefusal(const std::string& label, const DayFirstDates::Shown& shown) {
  return label + ": line " + std::to_string(shown.line) + ": the dates are written day first (" +
         visibleQuoted(shown.cell) +
         ") and would be misdated; export the report with year-month-day dates";
}

}  // namespace rxsplit
