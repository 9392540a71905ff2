#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "error.h"

namespace rxsplit {

/// A lock on the working folder held by this process, or nothing (the
/// default). Released when it is destroyed or moved over, and by the system
/// when the process ends in any way, a kill or a crash included: nothing is
/// left behind that could keep a later run out.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock() { release(); }
  FolderLock(FolderLock&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
  FolderLock& operator=(FolderLock&& other) noexcept {
    if (this != &other) {
      release();
      handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool held() const noexcept { return handle_ != kNone; }

  /// Lets the lock go now; nothing when none is held.
  void release() noexcept;

 private:
  friend Error lockWorkingFolder(FolderLock* lock);
  friend Error lockFolder(const std::string& folder, FolderLock* lock);
  // A file descriptor on POSIX, a HANDLE on Windows.
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;
};

/// Takes the lock on the working folder that makes runs there one at a time,
/// without waiting, into `lock` (whatever `lock` held is released first).
/// While one process holds it, any other process (a child started from the
/// holder included) is refused with "another rxsplit run is using this
/// folder; run again when it has ended", and so is a second call in the same
/// process while the first lock lives. Other failures are "lock .: REASON"
/// ("open .: REASON" when the folder cannot be opened). On failure `lock`
/// holds nothing.
///
/// POSIX: flock() on the folder itself, so nothing is created in it; on a
/// network file system this keeps out the runs on this machine only.
/// Windows: the hidden file ".rxsplit.lock", opened unshared and deleted when
/// closed (a name beginning with "." is never offered as a report).
Error lockWorkingFolder(FolderLock* lock);

/// The same lock on `folder` ("" for the working folder; otherwise a path
/// that ends in a separator), with the same refusal; other failures are
/// "lock FOLDER: REASON" and "open FOLDER: REASON", FOLDER as given without
/// its last separator ("." for the working folder). A run that writes into
/// several folders takes them in the order of their identities, never
/// waiting, so two runs cannot hold each other up.
Error lockFolder(const std::string& folder, FolderLock* lock);

}  // namespace rxsplit
