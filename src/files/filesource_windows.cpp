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

}  // namespace

FileSource::~FileSource() {
  if (fd_ >= 0) _close(fd_);
}

Error FileSource::open(const std::string& name) {
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
  name_ = name;
  // Others may go on reading, writing or renaming the report meanwhile, as
  // they may on POSIX systems.
  HANDLE file = CreateFileW(wideText(name).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return windowsError("open", name, GetLastError());
  fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (fd_ < 0) {
    CloseHandle(file);
    return windowsError("open", name, ERROR_TOO_MANY_OPEN_FILES);
  }
  return {};
}

Error FileSource::read(char* data, std::size_t size, std::size_t* got) {
  *got = 0;
  DWORD n = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!ReadFile(handleOf(fd_), data, wanted, &n, nullptr)) {
    const DWORD code = GetLastError();
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return {};
    return windowsError("read", name_, code);
  }
  *got = n;
  return {};
}

}  // namespace rxsplit
