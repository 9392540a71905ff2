#include <ctime>

#include "process/clock.h"

namespace rxsplit {

std::string localTimestamp() {
  // The C runtime's local time, as for the report's epoch counts: it follows
  // TZ when set, else the system's time zone.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  char stamp[32] = "0000/00/00 00:00:00";
  if (localtime_s(&local, &now) == 0) {
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  }
  return stamp;
}

}  // namespace rxsplit
