#include "files/filesource.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstring>

#include "port/windowsapi.h"

namespace rxsplit {

// The file's handle is kept as a C runtime descriptor, so the header serves
// both platforms.
namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

std::int64_t ticks(LARGE_INTEGER time) { return time.QuadPart; }  // 100 ns since 1601

/// Which file `file` is: its volume and 128-bit id where the file system
/// gives them, else its volume serial number and 64-bit index.
template <typename Stamp>
bool identify(HANDLE file, Stamp* stamp) {
  FILE_ID_INFO id;
  if (GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id)) {
    stamp->device = id.VolumeSerialNumber;
    static_assert(sizeof id.FileId == sizeof stamp->file);
    std::memcpy(stamp->file, &id.FileId, sizeof stamp->file);
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  stamp->device = info.dwVolumeSerialNumber;
  stamp->file[0] = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  stamp->file[1] = 0;
  return true;
}

template <typename Stamp>
bool stampOf(HANDLE file, Stamp* stamp) {
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) {
    return false;
  }
  stamp->size = standard.EndOfFile.QuadPart;
  stamp->modified = ticks(basic.LastWriteTime);
  stamp->changed = ticks(basic.ChangeTime);
  return identify(file, stamp);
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
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // A folder is not opened without backup semantics.
    const DWORD attributes = GetFileAttributesW(fileSystemPath(name).c_str());
    folder_ = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    return windowsError("open", name, code);
  }
  folder_ = false;
  fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (fd_ < 0) {
    CloseHandle(file);
    return windowsError("open", name, ERROR_TOO_MANY_OPEN_FILES);
  }
  atOpen_ = Stamp{};
  regular_ = GetFileType(file) == FILE_TYPE_DISK && stampOf(file, &atOpen_);
  if (!regular_) atOpen_ = Stamp{};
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
    if (code != ERROR_BROKEN_PIPE && code != ERROR_HANDLE_EOF)
      return windowsError("read", name_, code);
    n = 0;
  }
  *got = n;
  bytesRead_ += n;
  if (n == 0) reachedEnd_ = true;
  return {};
}

bool FileSource::changedWhileRead() const {
  if (fd_ < 0 || !regular_) return false;
  Stamp now;
  if (!stampOf(handleOf(fd_), &now) || now != atOpen_) return true;
  // Attributes only: no share mode of another opener refuses that.
  HANDLE named = CreateFileW(fileSystemPath(name_).c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return true;
  Stamp underName;
  const bool same = identify(named, &underName) && underName.device == now.device &&
                    underName.file[0] == now.file[0] && underName.file[1] == now.file[1];
  CloseHandle(named);
  if (!same) return true;
  return reachedEnd_ && bytesRead_ != atOpen_.size;
}

}  // namespace rxsplit
