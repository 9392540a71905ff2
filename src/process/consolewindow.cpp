/*
 * Combines three facts about the console; one failing means no.
 */
#include "process/consolewindow.h"

namespace rxsplit {

bool keepsWindowOpen(const ConsoleAtEnd& console) {
  return console.processes == 1 && console.windowShown && console.streamsAreConsole;
}

}  // namespace rxsplit
