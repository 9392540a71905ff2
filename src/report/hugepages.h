#pragma once

#include <cstddef>

namespace rxsplit {

/// Asks the system to back [data, data + bytes) with huge pages where it can.
/// A large table filled page by page otherwise takes one page fault per
/// 4 KiB, which on a virtual machine costs more than the filling. Only a
/// hint: nothing changes for the caller whether it is taken or not.
void adviseHugePages(void* data, std::size_t bytes);

}  // namespace rxsplit
