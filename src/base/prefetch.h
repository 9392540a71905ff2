#pragma once

namespace rxsplit {

/// Asks the memory for the cache line that holds `address`, so that a read of
/// it a little later finds it at hand. Only a hint: it never faults, and on a
/// compiler without one it does nothing. It costs an instruction on every
/// call and pays only where a lookup would otherwise wait for memory: use it
/// only where a benchmark shows that it pays.
inline void prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  static_cast<void>(address);
#endif
}

}  // namespace rxsplit
