#include "process/batchring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "process/secondthread.h"

namespace rxsplit {
namespace {

// The filler counts up in batches of three numbers; the taker sums what it
// is given. Run on two threads where there are two, else skipped.
TEST(BatchRing, EveryFilledBatchArrivesInOrderAndBuffersGoRound) {
  const SecondThread second;
  if (!second.available()) GTEST_SKIP() << "one core";
  BatchRing<std::vector<int>> ring(2);
  std::vector<int> taken;
  std::vector<const int*> buffers;
  ASSERT_TRUE(second.run(
      [&] {
        int next = 0;
        for (int batch = 0; batch < 1000; ++batch) {
          std::vector<int>* numbers = ring.forFilling();
          ASSERT_NE(numbers, nullptr);
          // A batch object comes round with its old numbers still in it. Clearing keeps the
          // capacity, so the buffer addresses compared at the end can repeat.
          numbers->clear();
          for (int i = 0; i < 3; ++i) numbers->push_back(next++);
          ring.filled();
        }
        ring.close();
      },
      [&] {
        while (std::vector<int>* numbers = ring.forTaking()) {
          taken.insert(taken.end(), numbers->begin(), numbers->end());
          if (buffers.size() < 10) buffers.push_back(numbers->data());
          ring.taken();
        }
      }));
  ASSERT_EQ(taken.size(), 3000u);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(taken[i], i);
  // Two batch objects: their buffers alternate once they have grown.
  EXPECT_EQ(buffers[2], buffers[4]);
  EXPECT_EQ(buffers[3], buffers[5]);
}

TEST(BatchRing, AStoppedTakerEndsTheFiller) {
  const SecondThread second;
  if (!second.available()) GTEST_SKIP() << "one core";
  BatchRing<int> ring(2);
  int filledBatches = 0;
  ASSERT_TRUE(second.run(
      [&] {
        while (int* batch = ring.forFilling()) {
          *batch = filledBatches++;
          ring.filled();
        }
        ring.close();
      },
      [&] {
        int* first = ring.forTaking();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(*first, 0);
        ring.stop();
        EXPECT_EQ(ring.forTaking(), nullptr);
      }));
  // The taker never calls taken, so the filler gets no batch back; the bound allows one more than
  // the ring's two.
  EXPECT_LE(filledBatches, 3);
}

TEST(BatchRing, WhatWasFilledBeforeCloseIsStillTaken) {
  // Two of the three batches get filled, so this single thread never needs a taker to make room.
  BatchRing<int> ring(3);
  for (int i = 0; i < 2; ++i) {
    *ring.forFilling() = i;
    ring.filled();
  }
  ring.close();
  for (int i = 0; i < 2; ++i) {
    int* batch = ring.forTaking();
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(*batch, i);
    ring.taken();
  }
  EXPECT_EQ(ring.forTaking(), nullptr);
}

// A taker that has other work is woken for it before any batch, and only
// while the work is there.
TEST(BatchRing, ATakerIsWokenForOtherWorkFirst) {
  BatchRing<int> ring(2);
  *ring.forFilling() = 7;
  ring.filled();
  bool work = true;
  bool woken = false;
  EXPECT_EQ(nullptr, ring.forTakingOr([&] { return work; }, &woken));
  EXPECT_TRUE(woken);
  work = false;
  int* batch = ring.forTakingOr([&] { return work; }, &woken);
  EXPECT_FALSE(woken);
  ASSERT_NE(nullptr, batch);
  EXPECT_EQ(7, *batch);
  ring.taken();
  ring.close();
  EXPECT_EQ(nullptr, ring.forTakingOr([&] { return work; }, &woken));
  EXPECT_FALSE(woken);
}

// A taker asleep in forTakingOr wakes on nudge() once its work is there.
TEST(BatchRing, ANudgeWakesASleepingTaker) {
  const SecondThread second;
  if (!second.available()) GTEST_SKIP() << "one core";
  BatchRing<int> ring(2);
  std::atomic<bool> work{false};
  int wokenTimes = 0;
  ASSERT_TRUE(second.run(
      [&] {
        work = true;
        ring.nudge();
      },
      [&] {
        bool woken = false;
        EXPECT_EQ(nullptr, ring.forTakingOr([&] { return work.load(); }, &woken));
        wokenTimes += woken;
      }));
  EXPECT_EQ(1, wokenTimes);
}

}  // namespace
}  // namespace rxsplit
