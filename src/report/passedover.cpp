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
  // Neither a DIN nor a date: a totals line, a page footer, a title.
  if (failed[0] && failed[1]) return;
  int which = 0;  // the first cell that fails is the one named
  while (which < 3 && !failed[which]) ++which;
  if (which == 3) return;
  constexpr std::string_view kWords[] = {"Pill ID", "Period", "Dispensed"};
  const std::string_view* failedCells[] = {din, period, quantity};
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

std::string noDispensingRefusal(const std::string& report, const PassedOverRows& rows) {
  const std::string label = visibleName(report);
  std::string text = label + " holds no dispensing";
  // The notice without the name it begins with.
  if (rows.count() > 0) text += passedOverNotice(report, rows).substr(label.size());
  return text;
}

}  // namespace rxsplit
