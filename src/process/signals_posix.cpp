#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string_view>

#include "process/fatalsignals_posix.h"
#include "process/signals.h"
#include "process/standardstreams.h"
#include "process/stopline.h"

namespace rxsplit {

namespace {

// Shared with the signal handler, hence a plain global.
void (*volatile gCleanup)() noexcept = nullptr;

void removeTemporaries(int) noexcept {
  if (auto cleanup = gCleanup) cleanup();
}

bool (*volatile gToFinish)() noexcept = nullptr;
// The local time's offset from UTC, taken when the telling begins: the
// handler can call nothing that reads the time zone.
volatile std::int64_t gUtcOffset = 0;

void tellStop(int signal) noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  auto toFinish = gToFinish;
  char line[kStopLineSize];
  const std::size_t size = formatStopLine(static_cast<std::int64_t>(now.tv_sec) + gUtcOffset,
                                          toFinish != nullptr && toFinish(), line);
  termios mode{};
  if (signal == SIGINT && tcgetattr(STDERR_FILENO, &mode) == 0) writeStandardError("\r");
  writeStandardError(std::string_view(line, size));
}

void ignoreSignal(int signal) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(signal, &ignore, nullptr);
}

}  // namespace

void ignoreBrokenPipe() { ignoreSignal(SIGPIPE); }

void ignoreFileSizeLimitSignal() { ignoreSignal(SIGXFSZ); }

CleanupOnFatalSignals::CleanupOnFatalSignals(void (*cleanup)() noexcept) {
  gCleanup = cleanup;
  setFatalSignalStep(FatalSignalStep::kRemoveTemporaries, removeTemporaries);
}

CleanupOnFatalSignals::~CleanupOnFatalSignals() {
  setFatalSignalStep(FatalSignalStep::kRemoveTemporaries, nullptr);
  gCleanup = nullptr;
}

TellStopOnFatalSignals::TellStopOnFatalSignals(bool (*toFinish)() noexcept) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  gUtcOffset = localtime_r(&now, &local) != nullptr ? local.tm_gmtoff : 0;
  gToFinish = toFinish;
  setFatalSignalStep(FatalSignalStep::kTellStop, tellStop);
}

TellStopOnFatalSignals::~TellStopOnFatalSignals() { end(); }

void TellStopOnFatalSignals::end() { setFatalSignalStep(FatalSignalStep::kTellStop, nullptr); }

bool fatalSignalWaiting() {
  sigset_t waiting;
  if (sigpending(&waiting) != 0) return false;
  for (int signal : kFatalSignals) {
    if (sigismember(&waiting, signal) != 1) continue;
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) return true;
  }
  return false;
}

// With glibc a sigset_t is 128 bytes, exactly the 16 words of 8 bytes.
static_assert(sizeof(sigset_t) <= sizeof(std::uint64_t[16]));

FatalSignalsHeld::FatalSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal : kFatalSignals) sigaddset(&held, signal);
  sigaddset(&held, SIGTSTP);
  sigset_t previous;
  // Adds to the mask and saves what was there, so the end of a nested object leaves the outer
  // one's signals blocked.
  pthread_sigmask(SIG_BLOCK, &held, &previous);
  std::memcpy(previous_, &previous, sizeof previous);
}

FatalSignalsHeld::~FatalSignalsHeld() {
  sigset_t previous;
  std::memcpy(&previous, previous_, sizeof previous);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace rxsplit
