#include "process/helpslot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "process/secondthread.h"

namespace rxsplit {
namespace {

TEST(HelpSlot, WorkNoThreadTakesIsDoneByTheOwner) {
  int wakes = 0;
  HelpSlot slot([&] { ++wakes; });
  EXPECT_FALSE(slot.waiting());
  slot.finish();  // nothing posted: nothing to wait for
  const std::thread::id owner = std::this_thread::get_id();
  std::thread::id doneOn;
  slot.post([&] { doneOn = std::this_thread::get_id(); });
  EXPECT_EQ(1, wakes);
  EXPECT_TRUE(slot.waiting());
  slot.finish();
  EXPECT_EQ(owner, doneOn);
  EXPECT_FALSE(slot.waiting());
  EXPECT_FALSE(slot.help());  // done already
}

// The helper takes the work and holds it until the owner has seen it taken;
// finish() then waits for it to end.
TEST(HelpSlot, TheOwnerWaitsForWorkAHelperTook) {
  const SecondThread second;
  if (!second.available()) GTEST_SKIP() << "one core";
  HelpSlot slot;
  std::atomic<bool> taken{false};
  std::atomic<bool> release{false};
  int result = 0;
  std::thread::id doneOn;
  ASSERT_TRUE(second.run(
      [&] {
        while (!slot.waiting()) std::this_thread::yield();
        EXPECT_TRUE(slot.help());
      },
      [&] {
        slot.post([&] {
          doneOn = std::this_thread::get_id();
          taken = true;
          while (!release) std::this_thread::yield();
          result = 42;
        });
        while (!taken) std::this_thread::yield();
        EXPECT_FALSE(slot.waiting());
        release = true;
        slot.finish();
        EXPECT_EQ(42, result);
        EXPECT_NE(std::this_thread::get_id(), doneOn);
      }));
}

TEST(HelpSlot, AFailureOfTheHelpersWorkIsThrownToTheOwner) {
  const SecondThread second;
  if (!second.available()) GTEST_SKIP() << "one core";
  HelpSlot slot;
  std::atomic<bool> helped{false};
  ASSERT_TRUE(second.run(
      [&] {
        while (!slot.waiting()) std::this_thread::yield();
        helped = slot.help();
      },
      [&] {
        slot.post([] { throw std::runtime_error("no memory"); });
        while (!helped) std::this_thread::yield();
        try {
          slot.finish();
          ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ("no memory", e.what());
        }
      }));
  // The slot is ready for the next work.
  bool ran = false;
  slot.post([&] { ran = true; });
  slot.finish();
  EXPECT_TRUE(ran);
}

TEST(HelpSlot, AFailureOfTheOwnersOwnWorkIsThrownAtOnce) {
  HelpSlot slot;
  slot.post([] { throw std::runtime_error("no memory"); });
  EXPECT_THROW(slot.finish(), std::runtime_error);
  EXPECT_FALSE(slot.waiting());
}

}  // namespace
}  // namespace rxsplit
