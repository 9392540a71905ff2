/*
 * Formats the current local time into a buffer that already holds the all-zero stamp for a failed
 * conversion.
 */
#include <ctime>

#include "process/clock.h"

namespace rxsplit {

std::string localTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  char stamp[32] = "0000/00/00 00:00:00";
  if (localtime_r(&now, &local) != nullptr) {
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  }
  return stamp;
}

}  // namespace rxsplit
