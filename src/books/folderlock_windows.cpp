#include <windows.h>

#include "books/folderlock.h"
#include "port/windowsapi.h"

namespace rxsplit {

namespace {

constexpr const char* kLockFile = ".rxsplit.lock";
constexpr const char* kInUse =
    "another rxsplit run is using this folder; run again when it has ended";

}  // namespace

void FolderLock::release() noexcept {
  if (handle_ == kNone) return;
  // The last handle closed deletes the file; the system closes it when the
  // process ends in any way.
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNone;
}

Error lockWorkingFolder(FolderLock* lock) { return lockFolder("", lock); }

Error lockFolder(const std::string& folder, FolderLock* lock) {
  lock->release();
  std::string shown = folder.empty() ? std::string(".") : folder;
  if (shown.size() > 1 && (shown.back() == '/' || shown.back() == '\\')) shown.pop_back();
  // Shared with nobody, so a second open anywhere fails for as long as this
  // handle lives; hidden, as every file the run keeps beside the outputs.
  HANDLE file = CreateFileW(fileSystemPath(folder + kLockFile).c_str(),
                            GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // A holder that is closing leaves the file pending deletion for a moment:
    // that is a run still ending, too.
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_DELETE_PENDING) {
      return Error::failure(kInUse);
    }
    return windowsError("lock", shown, code);
  }
  lock->handle_ = reinterpret_cast<std::intptr_t>(file);
  return {};
}

}  // namespace rxsplit
