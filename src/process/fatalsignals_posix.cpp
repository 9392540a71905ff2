#include "process/fatalsignals_posix.h"

#include <signal.h>

#include <cstddef>
#include <iterator>

namespace rxsplit {

namespace {

// Shared with the signal handler, hence plain globals.
void (*volatile gSteps[kFatalSignalSteps])(int) noexcept = {};
struct sigaction gPrevious[std::size(kFatalSignals)];
bool gInstalled = false;

void onFatalSignal(int signal) {
  for (auto& step : gSteps) {
    if (auto action = step) action(signal);
  }
  endBySignal(signal);
}

sigset_t fatalSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kFatalSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

void setFatalSignalStep(FatalSignalStep step, void (*action)(int signal) noexcept) {
  const sigset_t fatal = fatalSignalSet();
  sigset_t previousMask;
  pthread_sigmask(SIG_BLOCK, &fatal, &previousMask);
  gSteps[static_cast<std::size_t>(step)] = action;
  bool any = false;
  for (auto& set : gSteps) any = any || set != nullptr;
  if (any && !gInstalled) {
    struct sigaction handler {};
    handler.sa_handler = onFatalSignal;
    handler.sa_mask = fatal;
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
      sigaction(kFatalSignals[i], nullptr, &gPrevious[i]);
      if (gPrevious[i].sa_handler != SIG_IGN) sigaction(kFatalSignals[i], &handler, nullptr);
    }
    gInstalled = true;
  } else if (!any && gInstalled) {
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
      sigaction(kFatalSignals[i], &gPrevious[i], nullptr);
    }
    gInstalled = false;
  }
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}

void endBySignal(int signal) {
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signal, &defaultAction, nullptr);
  // Blocked while the handler runs; delivered, with the default action, as
  // soon as it returns.
  raise(signal);
}

}  // namespace rxsplit
