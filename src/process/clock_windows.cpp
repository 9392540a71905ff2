#include <windows.h>

#include <cstdio>

#include "process/clock.h"

namespace rxsplit {

std::string localTimestamp() {
  // The system's zone, as for the report's epoch counts; the C runtime's
  // reading of TZ plays no part.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u/%02u/%02u %02u:%02u:%02u", now.wYear, now.wMonth,
                now.wDay, now.wHour, now.wMinute, now.wSecond);
  return stamp;
}

}  // namespace rxsplit
