#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rxsplit {

/// Watches the period cells of a report for dates written day first. The
/// slash and dot forms that do not begin with the year are read month
/// first, so in a report written day first 03/04/2020 becomes 4 March and
/// 13/04/2020 is passed over. A report shows it is day first when a cell
/// of one such form has a first number above 12 (up to 31) and a second of
/// 12 or less, while another cell of the same form (the same separator and
/// year width) has both numbers 12 or less: the latter would be misdated.
/// A form whose every date has a first number above 12, or one never
/// ambiguous, misdates nothing and shows nothing; nor does one in which a
/// date read has a second number above 12 (up to 31), month first beyond
/// doubt: there the first kind is a slip, passed over as before.
class DayFirstDates {
 public:
  /// Looks at `cell`, the period cell of the record starting on report line
  /// `line`, whose DIN and quantity converted; `read` is whether the period
  /// converted. In report order.
  void consider(std::int64_t line, std::string_view cell, bool read);

  /// The first record that shows the report to be day first, when one does.
  struct Shown {
    std::int64_t line;
    std::string cell;
  };
  std::optional<Shown> shown() const;

 private:
  // The forms: separator "/" or ".", then no year, a two-digit or a
  // four-digit year.
  static constexpr int kForms = 6;
  bool ambiguous_[kForms] = {};
  bool monthFirst_[kForms] = {};
  std::optional<Shown> firstDayFirst_[kForms];
};

/// The refusal for a report `label` (as visibleName shows it) shown day
/// first by `shown`; the cell as visibleQuoted shows it:
///   "March.csv: line 5: the dates are written day first (\"13/04/2020\")
///   and would be misdated; export the report with year-month-day dates"
std::string dayFirstRefusal(const std::string& label, const DayFirstDates::Shown& shown);

}  // namespace rxsplit
