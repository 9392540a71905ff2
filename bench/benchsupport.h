#pragma once

// What every benchmark program needs: a steady clock, the calling thread's
// processor time and a way to give up.

#include <errno.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

/// CLOCK_MONOTONIC in nanoseconds.
inline std::int64_t nowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

/// The processor time the calling thread has used, in seconds.
inline double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

/// Ends the program with "PROGRAM: MESSAGE" and status 1.
[[noreturn]] inline void die(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
  std::exit(1);
}

/// die() with the system's reason for errno: "WHAT: REASON".
[[noreturn]] inline void dieErrno(const std::string& what) {
  die(what + ": " + std::strerror(errno));
}

}  // namespace bench
