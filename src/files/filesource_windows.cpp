#include "files/filesource.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "files/windowsapi.h"

namespace rxsplit {

// The file's handle is kept as a C runtime descriptor, so the header serves
// both platforms.
namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

struct Snapshot {
  std::int64_t size = 0;
  std::int64_t modified = 0;  // 100-nanosecond units since 1601
};

bool snapshot(HANDLE file, Snapshot* now) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  now->size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  now->modified = (static_cast<std::int64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                  info.ftLastWriteTime.dwLowDateTime;
  return true;
}

}  // namespace

FileSource::~FileSource() {
  if (fd_ >= 0) _close(fd_);
}

Error FileSource::open(const std::string& name) {
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
  name_ = name;
  // Others may go on reading, writing or renaming the report meanwhile, as
  // they may on POSIX systems; a change is seen by changedWhileRead.
  HANDLE file = CreateFileW(fileSystemPath(name).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return windowsError("open", name, GetLastError());
  fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (fd_ < 0) {
    CloseHandle(file);
    return windowsError("open", name, ERROR_TOO_MANY_OPEN_FILES);
  }
  Snapshot atOpen;
  regular_ = GetFileType(file) == FILE_TYPE_DISK && snapshot(file, &atOpen);
  sizeAtOpen_ = regular_ ? atOpen.size : 0;
  modifiedAtOpen_ = regular_ ? atOpen.modified : 0;
  bytesRead_ = 0;
  reachedEnd_ = false;
  return {};
}

Error FileSource::read(char* data, std::size_t size, std::size_t* got) {
  *got = 0;
  DWORD n = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!ReadFile(handleOf(fd_), data, wanted, &n, nullptr)) {
    const DWORD code = GetLastError();
    if (code != ERROR_BROKEN_PIPE && code != ERROR_HANDLE_EOF) return windowsError("read", name_, code);
    n = 0;
  }
  *got = n;
  bytesRead_ += n;
  if (n == 0) reachedEnd_ = true;
  return {};
}

bool FileSource::changedWhileRead() const {
  if (fd_ < 0 || !regular_) return false;
  Snapshot now;
  if (!snapshot(handleOf(fd_), &now)) return true;
  if (now.size != sizeAtOpen_ || now.modified != modifiedAtOpen_) return true;
  return reachedEnd_ && bytesRead_ != sizeAtOpen_;
}

}  // namespace rxsplit
