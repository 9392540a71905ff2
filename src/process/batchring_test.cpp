/*
 * Exercises a ring of reusable batches handed from a filling side to a taking side. Two tests put
 * the sides on separate threads through SecondThread::run; the third fills, closes and drains on
 * one thread. The filler asks forFilling for a batch, writes it and calls filled, while the taker
 * reads what forTaking gives and calls taken to hand the batch back. A null pointer from either
 * call ends that side's loop.
 */
#include "process/batchring.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace rxsplit
