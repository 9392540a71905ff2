#include "perioddate/localcalendar.h"

namespace rxsplit {

bool localCalendar(std::time_t seconds, std::tm* local) {
  return localtime_s(local, &seconds) == 0;
}

}  // namespace rxsplit
