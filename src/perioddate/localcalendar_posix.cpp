/*
 * Uses localtime_r, which fills the caller's tm, not a shared one.
 */
#include "perioddate/localcalendar.h"

namespace rxsplit {

bool localCalendar(std::time_t seconds, std::tm* local) {
  return localtime_r(&seconds, local) != nullptr;
}

}  // namespace rxsplit
