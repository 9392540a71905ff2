#pragma once

namespace rxsplit::e2e {

/// The exit status of a process that stopatcall ended at its chosen call.
inline constexpr int kStoppedStatus = 86;

}  // namespace rxsplit::e2e
