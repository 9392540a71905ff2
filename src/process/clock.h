#pragma once

#include <string>

namespace rxsplit {

/// The local date and time now, "yyyy/mm/dd hh:mm:ss" (hours 00 to 23);
/// "0000/00/00 00:00:00" when the system cannot tell the local time.
std::string localTimestamp();

}  // namespace rxsplit
