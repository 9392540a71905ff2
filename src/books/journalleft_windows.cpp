#include <windows.h>

#include "books/journalleft.h"
#include "books/swapjournal.h"

namespace rxsplit {

bool swapJournalLeft() noexcept {
  return GetFileAttributesA(kSwapJournalName) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace rxsplit
