#pragma once

#include <cstddef>

namespace rxsplit {

/// The size of a large page where the system has them and this program
/// asks for them: 2 MiB on Linux.
inline constexpr std::size_t kLargePageSize = std::size_t{2} << 20;

/// Tells the system that `block` (`size` bytes, starting and ending on a
/// kLargePageSize boundary) is read across at random, so that large pages
/// would serve it better: on Linux, where transparent huge pages are often
/// given only on request, the block is asked for them; elsewhere nothing
/// happens. Only a hint: the memory is the same either way.
void preferLargePages(void* block, std::size_t size);

}  // namespace rxsplit
