// Any bytes: parsePeriodDate must not crash, and every date it accepts must be
// a valid calendar date of years 0 to 9999 with a ten-character text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "perioddate/perioddate.h"
#include "testing/texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<std::chrono::year_month_day> date = rxsplit::parsePeriodDate(text);
  if (!date) return 0;
  int year = static_cast<int>(date->year());
  int day = rxsplit::dayOfYear(*date);
  if (!date->ok() || year < 0 || year > 9999 || rxsplit::periodDateText(*date).size() != 10 ||
      day < 1 || day > 366) {
    std::abort();
  }
  return 0;
}
