/*
 * Writes to standard error until nothing is left, going on after a partial or interrupted write
 * and giving up on other failures.
 */
#include <unistd.h>

#include <cerrno>

#include "process/standardstreams.h"

namespace rxsplit {

void writeLineEndsAsTheyAre() {}

void writeStandardError(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace rxsplit
