#include "process/largepages.h"

#include <sys/mman.h>

namespace rxsplit {

void preferLargePages(void* block, std::size_t size) {
#ifdef MADV_HUGEPAGE
  // A refusal (no huge pages in this kernel) leaves ordinary pages.
  static_cast<void>(::madvise(block, size, MADV_HUGEPAGE));
#else
  static_cast<void>(block);
  static_cast<void>(size);
#endif
}

}  // namespace rxsplit
