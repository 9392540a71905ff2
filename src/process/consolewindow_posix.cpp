#include "process/consolewindow.h"

namespace rxsplit {

// A terminal window belongs to the terminal emulator, which decides itself
// whether it stays open after the program.
void holdWindowUntilEnter(int) {}

}  // namespace rxsplit
