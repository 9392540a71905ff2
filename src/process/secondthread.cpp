/*
 * Runs one part on a new thread and the other on the caller's, then joins before anything is
 * returned or thrown. Each part's exception is parked in an exception_ptr until then, because the
 * new thread works on references to this call's locals.
 */
#include "process/secondthread.h"

#include <exception>
#include <new>
#include <system_error>
#include <thread>

#include "process/signals.h"

namespace rxsplit {

// hardware_concurrency() may give 0 when the count is unknown; that too means no second thread.
SecondThread::SecondThread(bool wanted)
    : available_(wanted && std::thread::hardware_concurrency() > 1) {}

bool SecondThread::run(const std::function<void()>& aside,
                       const std::function<void()>& here) const {
  if (!available_) return false;
  std::exception_ptr asideFailure;
  std::thread beside;
  try {
    // A new thread starts with the signal mask of the thread that makes it.
    FatalSignalsHeld held;
    beside = std::thread([&aside, &asideFailure] {
      try {
        aside();
      } catch (...) {
        asideFailure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // Only starting the thread can fail here, since what aside throws is caught inside the thread.
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::exception_ptr hereFailure;
  try {
    here();
  } catch (...) {
    hereFailure = std::current_exception();
  }
  beside.join();
  if (hereFailure) std::rethrow_exception(hereFailure);
  if (asideFailure) std::rethrow_exception(asideFailure);
  return true;
}

}  // namespace rxsplit
