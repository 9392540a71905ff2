#include "terminal/terminalconsole.h"

#include <cstdio>

namespace rxsplit {

void TerminalConsole::start() {
  if (session_) return;
  std::fflush(stdout);  // anything printed through stdio comes before the prompt
  session_.emplace(inFd_, outFd_);
  if (!session_->raw()) ended_ = true;
}

void TerminalConsole::suspend() {
  start();
  session_->suspend();
}

}  // namespace rxsplit
