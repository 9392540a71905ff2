#pragma once

#include <chrono>
#include <thread>

namespace rxsplit {

/// Whether `done` comes true within `patience`, asked every millisecond: a
/// passing test waits only as long as what it waits for takes, and the
/// patience, long enough for a slow sanitized build, only fails a test.
template <typename Condition>
bool eventually(Condition done, std::chrono::milliseconds patience = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace rxsplit
