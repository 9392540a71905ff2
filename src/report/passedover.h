#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rxsplit {

/// Where the four columns of a report stand (positions from 0).
struct ReportColumns {
  std::size_t customer = 0;
  std::size_t period = 0;
  std::size_t din = 0;
  std::size_t quantity = 0;
};

/// The records after the header row that the reader passed over although
/// they look like dispensings: the customer cell is not blank (it holds a
/// character other than space and tab), the DIN or the period converts, and
/// one or more of the DIN, period and quantity cells do not. A totals line
/// (no customer, or neither a DIN nor a date), a repeated header or a page
/// footer does not look like one. The operator is told of these, since each
/// is a dispensing missing from the books.
class PassedOverRows {
 public:
  /// How many are listed by name; the rest are counted.
  static constexpr std::size_t kListed = 5;

  /// One record, with the first cell that failed (in the order Pill ID,
  /// Period, Dispensed).
  struct Row {
    std::int64_t line;        // the report's line where the record starts
    std::string_view column;  // "Pill ID", "Period" or "Dispensed"
    std::string cell;         // the cell as the report holds it
  };

  /// Looks at `cells`, a record starting on report line `line` that the
  /// reader passed over after the header row, the columns standing at
  /// `columns` when it was read; keeps it when it looks like a dispensing.
  /// Cells beyond the record count as failing.
  void consider(std::int64_t line, std::span<const std::string_view> cells,
                const ReportColumns& columns);

  /// The number kept, listed or not.
  std::size_t count() const { return count_; }
  /// The first kListed kept, in report order.
  const std::vector<Row>& listed() const { return listed_; }

 private:
  std::size_t count_ = 0;
  std::vector<Row> listed_;
};

/// The notice for the operator, without timestamp and line end; empty when
/// `rows` holds none:
///   "March.csv: 2 rows that look like dispensings were passed over: line 7
///   (Period \"2020-13-01\"), line 40 (Dispensed \"0,5\")"
///   "March.csv: 1 row that looks like a dispensing was passed over: line 7
///   (Pill ID \"\")"
/// and after five rows ", and N more". The report's name and the cells are
/// shown as visibleName and visibleQuoted show them.
std::string passedOverNotice(const std::string& report, const PassedOverRows& rows);

/// The refusal of a report whose header row is followed by no dispensing,
/// with the rows passed over when there are any:
///   "March.csv holds no dispensing"
///   "March.csv holds no dispensing: 1 row that looks like a dispensing was
///   passed over: line 2 (Period \"13/04/2020\")"
std::string noDispensingRefusal(const std::string& report, const PassedOverRows& rows);

}  // namespace rxsplit
