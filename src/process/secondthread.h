#pragma once

#include <functional>

namespace rxsplit {

/// The run's second thread, lent to a step whose work splits in two parts
/// that can go on at the same time. The parts stay plain single-threaded
/// functions; this is the one place that starts a thread.
class SecondThread {
 public:
  /// With `wanted` false, or on a machine with one core
  /// (std::thread::hardware_concurrency()), there is no second thread and
  /// every step does its work on the calling thread, one part after the
  /// other. The output is the same either way.
  explicit SecondThread(bool wanted = true);

  /// Whether run() may start a thread.
  bool available() const { return available_; }

  /// Runs `aside` on a new thread while this thread runs `here`, and
  /// returns once both have returned. Returns false, having run neither,
  /// when there is no second thread or none can be started (the system's
  /// limit, or memory): the caller then does the work alone.
  /// The new thread takes none of the fatal signals (see FatalSignalsHeld),
  /// so their handlers and clean-up run on the calling thread. An exception
  /// that leaves either part is thrown again here once both have ended (the
  /// one of `here` first). Each part must make sure the other can end when
  /// it fails: a part that waits for the other must be told.
  [[nodiscard]] bool run(const std::function<void()>& aside,
                         const std::function<void()>& here) const;

 private:
  bool available_;
};

}  // namespace rxsplit
