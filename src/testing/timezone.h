#pragma once

// POSIX only: the C library's zone, which TZ sets.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace rxsplit {

/// Sets TZ for one test, has the C library read it, and puts the previous
/// setting back.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    set(zone);
  }
  ~TimeZone() { set(saved_ ? saved_->c_str() : nullptr); }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  /// Sets TZ, or removes it when `zone` is null.
  static void set(const char* zone) {
    if (zone != nullptr) {
      setenv("TZ", zone, 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  std::optional<std::string> saved_;
};

}  // namespace rxsplit
