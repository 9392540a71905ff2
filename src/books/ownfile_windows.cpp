#include <windows.h>

#include "books/ownfile.h"
#include "port/windowsapi.h"

namespace rxsplit {

namespace {

bool missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

bool plain(DWORD attributes) {
  return (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace

Error readOwnFile(const std::string& path, std::uint64_t limit, OwnFileFacts* facts,
                  std::string* bytes, const std::string& name) {
  *facts = OwnFileFacts();
  bytes->clear();
  // A reparse point is opened itself, not what it leads to; a folder opens
  // too (backup semantics), so that it is told apart from a failure.
  HANDLE handle =
      CreateFileW(fileSystemPath(path).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (missing(code)) return {};
    return windowsError("read", name, code);
  }
  facts->found = true;
  facts->ownedByUser = true;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) {
    const DWORD code = GetLastError();
    CloseHandle(handle);
    return windowsError("read", name, code);
  }
  facts->regular = plain(info.dwFileAttributes) && GetFileType(handle) == FILE_TYPE_DISK;
  facts->size = facts->regular
                    ? (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow
                    : 0;
  if (!facts->regular || facts->size > limit) {
    CloseHandle(handle);
    return {};
  }
  char block[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, block, sizeof block, &got, nullptr)) {
      const DWORD code = GetLastError();
      CloseHandle(handle);
      bytes->clear();
      return windowsError("read", name, code);
    }
    if (got == 0) break;
    bytes->append(block, got);
    if (bytes->size() > limit) break;  // it grew while it was read
  }
  CloseHandle(handle);
  if (bytes->size() > limit) {
    facts->size = bytes->size();
    bytes->clear();
  }
  return {};
}

bool isOwnRegularFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(fileSystemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && plain(attributes);
}

}  // namespace rxsplit
