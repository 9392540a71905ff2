#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace rxsplit {

/// Batches passed in order from a thread that fills them to a thread that
/// takes them, through a fixed number of batch objects that go round: the
/// filler never runs more than that many batches ahead, and a batch's
/// buffers are reused rather than made anew.
///
/// Either side can end the passing: the filler with close() once it has
/// no more (the taker still gets every filled batch), the taker with
/// stop() when it wants no more (the filler's next forFilling() gives
/// nullptr). Each side should end it on every way out, an exception too,
/// or the other may wait for ever.
template <typename Batch>
class BatchRing {
 public:
  explicit BatchRing(std::size_t batches) : batches_(batches) {}

  /// The next batch to fill, once the taker has given it back; nullptr
  /// after stop().
  Batch* forFilling() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A full ring waits until half of it is free: waking a thread costs
    // more than a batch when the filler is the faster side, so it wakes once
    // for many batches rather than once for each.
    if (filled_ == batches_.size()) {
      changed_.wait(lock, [&] { return stopped_ || filled_ <= batches_.size() / 2; });
    }
    return stopped_ ? nullptr : &batches_[(first_ + filled_) % batches_.size()];
  }
  /// The batch of forFilling() is filled: the taker may have it.
  void filled() {
    change([&] { ++filled_; });
  }
  /// No batch follows the ones filled.
  void close() {
    change([&] { closed_ = true; });
  }

  /// The oldest filled batch, once there is one; nullptr when none is left
  /// after close(), or after stop().
  Batch* forTaking() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || closed_ || filled_ > 0; });
    return stopped_ || filled_ == 0 ? nullptr : &batches_[first_];
  }
  /// As forTaking(), but returns nullptr with `*woken` set as soon as
  /// `wake()` holds, before any batch: the taker has other work to do
  /// first. Whoever makes wake() hold calls nudge() after.
  /// wake() may turn false again at any time: `*woken` says it held once,
  /// and a nullptr without it still means the end.
  template <typename Wake>
  Batch* forTakingOr(Wake wake, bool* woken) {
    std::unique_lock<std::mutex> lock(mutex_);
    *woken = false;
    for (;;) {
      if (stopped_) return nullptr;
      if (wake()) {
        *woken = true;
        return nullptr;
      }
      if (filled_ > 0) return &batches_[first_];
      if (closed_) return nullptr;
      changed_.wait(lock);
    }
  }
  /// Wakes a taker in forTakingOr to look at its wake() again.
  void nudge() {
    change([] {});
  }

  /// The batch of forTaking() is done with: the filler may refill it.
  void taken() {
    change([&] {
      first_ = (first_ + 1) % batches_.size();
      --filled_;
    });
  }
  /// No more batches are wanted.
  void stop() {
    change([&] { stopped_ = true; });
  }

 private:
  template <typename Change>
  void change(Change change) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      change();
    }
    changed_.notify_all();
  }

  std::vector<Batch> batches_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t first_ = 0;   // the oldest filled batch
  std::size_t filled_ = 0;  // filled and not yet taken
  bool closed_ = false;
  bool stopped_ = false;
};

}  // namespace rxsplit
