#include <sys/stat.h>

#include "books/journalleft.h"
#include "books/swapjournal.h"

namespace rxsplit {

bool swapJournalLeft() noexcept {
  struct stat st {};
  return ::lstat(kSwapJournalName, &st) == 0;
}

}  // namespace rxsplit
