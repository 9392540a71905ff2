#include "perioddate/perioddate.h"
namespace rxsplit {
std::optional<std::chrono::year_month_day> parsePeriodDate(std::string_view) { return std::nullopt; }
std::string periodDateText(std::chrono::year_month_day) { return {}; }
int dayOfYear(std::chrono::year_month_day) { return 0; }
}  // namespace rxsplit
