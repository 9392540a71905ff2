#include "report/hugepages.h"

namespace rxsplit {

// Windows gives large pages only to memory allocated with them
// (VirtualAlloc with MEM_LARGE_PAGES, which needs a privilege the operator's
// account lacks); memory already allocated cannot be advised.
void adviseHugePages(void*, std::size_t) {}

}  // namespace rxsplit
