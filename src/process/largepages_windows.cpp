#include "process/largepages.h"

namespace rxsplit {

// Large pages on Windows need a privilege an operator's account rarely has,
// and memory allocated for them up front.
void preferLargePages(void* block, std::size_t size) {
  static_cast<void>(block);
  static_cast<void>(size);
}

}  // namespace rxsplit
