#include "report/passedover.h"

#include "perioddate/perioddate.h"
#include "report/cellconversions.h"
#include "text/visibletext.h"

namespace rxsplit {

namespace {

bool isBlank(std::string_view cell) {
  return cell.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

void PassedOverRows::consider(std::int64_t line, std::span<const std::string_view> cells,
                              const ReportColumns& columns) {
  auto cellAt = [&cells](std::size_t column) -> const std::string_view* {
    return column < cells.size() ? &cells[column] : nullptr;
  };
  const std::string_view* customer = cellAt(columns.customer);
  if (customer == nullptr || isBlank(*customer)) return;

  const std::string_view* din = cellAt(columns.din);
  const std::string_view* period = cellAt(columns.period);
  const std::string_view* quantity = cellAt(columns.quantity);
  const bool failed[] = {
      din == nullptr || !parseDin(*din),
      period == nullptr || !parsePeriodDate(*period),
      quantity == nullptr || !parseQuantity(*quantity),
  };
  constexpr std::string_view kWords[] = {"Pill ID", "Period", "Dispensed"};
  const std::string_view* failedCells[] = {din, period, quantity};
  int failures = 0;
  int which = 0;
  for (int i = 0; i < 3; ++i) {
    if (failed[i]) {
      ++failures;
      which = i;
    }
  }
  if (failures != 1) return;
  ++count_;
  if (listed_.size() < kListed) {
    const std::string_view* cell = failedCells[which];
    listed_.push_back(Row{line, kWords[which], std::string(cell ? *cell : std::string_view())});
  }
}

std::string passedOverNotice(const std::string& report, const PassedOverRows& rows) {
  if (rows.count() == 0) return {};
  std::string notice = visibleName(report) + ": " + std::to_string(rows.count());
  notice += rows.count() == 1 ? " row that looks like a dispensing was passed over: "
                              : " rows that look like dispensings were passed over: ";
  bool first = true;
  for (const PassedOverRows::Row& row : rows.listed()) {
    if (!first) notice += ", ";
    first = false;
    notice += "line " + std::to_string(row.line) + " (";
    notice.append(row.column).append(" ").append(visibleQuoted(row.cell)).append(")");
  }
  if (rows.count() > rows.listed().size()) {
    notice += ", and " + std::to_string(rows.count() - rows.listed().size()) + " more";
  }
  return notice;
}

}  // namespace rxsplit
