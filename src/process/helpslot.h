#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace rxsplit {

/// One piece of work that its owner posts for another thread to take, and
/// does itself if no thread has taken it by the time the owner needs it
/// done: so the owner never waits on a thread that is busy elsewhere, and
/// with no other thread the work is done in turn.
///
/// The owner calls post(), does other work, then finish(), which returns
/// once the work is done; a helping thread calls help() when waiting()
/// says there is work. `wake`, called after each post, lets a helper that
/// sleeps on something else see it (it must not call back into the slot).
/// An exception that leaves the work, on either thread, is thrown again by
/// finish() on the owner's thread.
class HelpSlot {
 public:
  explicit HelpSlot(std::function<void()> wake = {}) : wake_(std::move(wake)) {}

  void setWake(std::function<void()> wake) { wake_ = std::move(wake); }

  /// Offers `work`; call only when no work is posted or unfinished.
  void post(std::function<void()> work) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      work_ = std::move(work);
      state_ = State::Posted;
      waiting_.store(true, std::memory_order_release);
    }
    if (wake_) wake_();
  }

  /// Whether work is posted that no thread has taken yet.
  bool waiting() const { return waiting_.load(std::memory_order_acquire); }

  /// Does the posted work, if it is still there; whether it did.
  bool help() {
    if (!take()) return false;
    std::exception_ptr failure;
    try {
      work_();
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      failure_ = failure;
      state_ = State::Done;
      helped_.store(true, std::memory_order_release);
    }
    done_.notify_all();
    return true;
  }

  /// Returns once the posted work is done, having done it here if no
  /// helper took it; nothing when none was posted.
  void finish() {
    if (take()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = State::Empty;
      }
      work_();
      return;
    }
    // The helper is most often about to end: waking from a sleep would cost
    // more than the wait.
    for (int spins = 0; spins < kSpins && !helped_.load(std::memory_order_acquire); ++spins) {
      std::this_thread::yield();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return state_ != State::Taken; });
    state_ = State::Empty;
    if (std::exception_ptr failure = std::exchange(failure_, nullptr)) {
      std::rethrow_exception(failure);
    }
  }

 private:
  enum class State { Empty, Posted, Taken, Done };

  bool take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != State::Posted) return false;
    state_ = State::Taken;
    helped_.store(false, std::memory_order_relaxed);
    waiting_.store(false, std::memory_order_release);
    return true;
  }

  std::function<void()> wake_;
  std::function<void()> work_;
  std::mutex mutex_;
  std::condition_variable done_;
  State state_ = State::Empty;
  std::atomic<bool> waiting_{false};
  std::atomic<bool> helped_{false};  // the work a helper took is done
  static constexpr int kSpins = 2000;
  std::exception_ptr failure_;
};

}  // namespace rxsplit
