/*
 * Checks that the two parts of SecondThread::run overlap, that a refused run calls neither, and
 * that a failure in either part is rethrown after both have ended. The tests that need a real
 * second thread skip themselves where there is none.
 */
#include "process/secondthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace rxsplit {
namespace {

TEST(SecondThread, RunsBothPartsAtTheSameTime) {
  const SecondThread second;
  if (!second.available()) GTEST_SKIP() << "one core";
  // Each part waits for the other to have started: only two threads end.
  std::atomic<int> started{0};
  std::thread::id asideThread;
  auto meet = [&] {
    ++started;
    while (started.load() < 2) std::this_thread::yield();
  };
  EXPECT_TRUE(second.run(
      [&] {
        asideThread = std::this_thread::get_id();
        meet();
      },
      meet));
  // Read only after run has joined the thread, so the plain variable needs no lock.
  EXPECT_NE(asideThread, std::this_thread::get_id());
}

TEST(SecondThread, WithoutOneRunsNothing) {
  const SecondThread none(false);
  EXPECT_FALSE(none.available());
  bool ran = false;
  EXPECT_FALSE(none.run([&] { ran = true; }, [&] { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST(SecondThread, AnExceptionOfEitherPartComesBackAfterBothEnded) {
  const SecondThread second;
  if (!second.available()) GTEST_SKIP() << "one core";
  std::atomic<bool> otherEnded{false};
  try {
    (void)second.run([] { throw std::runtime_error("aside"); }, [&] { otherEnded = true; });
    // Also reached when no thread could be started: run then returns false and throws nothing.
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "aside");
  }
  EXPECT_TRUE(otherEnded);

  // Reset, or the second half would pass on the value left by the first.
  otherEnded = false;
  try {
    (void)second.run([&] { otherEnded = true; }, [] { throw std::runtime_error("here"); });
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "here");
  }
  EXPECT_TRUE(otherEnded);
}

}  // namespace
}  // namespace rxsplit
