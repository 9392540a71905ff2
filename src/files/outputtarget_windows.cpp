#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <string>

#include "files/outputfile.h"
#include "files/outputtarget.h"
#include "files/temporaryname.h"
#include "files/windowsapi.h"

namespace rxsplit {

namespace {

// The temporary being written, for a console control handler to remove: a
// fixed buffer, since the handler may come at any point of the writing.
wchar_t gTemporary[32768];
std::atomic<bool> gHasTemporary{false};

void registerTemporary(const std::wstring& path) {
  gHasTemporary = false;
  if (path.size() >= std::size(gTemporary)) return;
  std::wmemcpy(gTemporary, path.c_str(), path.size() + 1);
  gHasTemporary = true;
}

void forgetTemporary() { gHasTemporary = false; }

Error takeHandle(const std::string& name, HANDLE file, OutputTarget* target) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    return windowsError("open", name, ERROR_TOO_MANY_OPEN_FILES);
  }
  target->fd = fd;
  return {};
}

Error openInPlace(const std::string& name, OutputTarget* target) {
  HANDLE file = CreateFileW(fileSystemPath(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return windowsError("open", name, GetLastError());
  return takeHandle(name, file, target);
}

}  // namespace

void removeUnfinishedOutput() noexcept {
  // The temporary is open with FILE_SHARE_DELETE: it goes when the process
  // closes it, at the latest when the process ends.
  if (gHasTemporary) DeleteFileW(gTemporary);
}

Error openOutputTarget(const std::string& name, OutputTarget* target) {
  *target = OutputTarget();
  if (name.empty() || name.back() == '/' || name.back() == '\\') return openInPlace(name, target);

  const std::wstring wide = fileSystemPath(name);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND) return windowsError("open", name, code);
  }
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return openInPlace(name, target);
  // A read-only file is not replaced behind its back; one that another
  // program holds against writing (a spreadsheet showing it) could not be
  // replaced at the end: both fail now, before anything is written.
  if (exists) {
    HANDLE probe = CreateFileW(wide.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return windowsError("open", name, GetLastError());
    CloseHandle(probe);
  }

  const std::size_t slash = name.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = temporaryNameBeside(folder, base, GetCurrentProcessId());
    std::wstring wideTemporary = fileSystemPath(temporary);
    HANDLE file = CreateFileW(wideTemporary.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
      return windowsError("open", name, code);
    }
    if (Error err = takeHandle(name, file, target)) {
      DeleteFileW(wideTemporary.c_str());
      return err;
    }
    registerTemporary(wideTemporary);
    target->temporary = std::move(temporary);
    target->replaced = name;
    return {};
  }
  return windowsError("open", name, ERROR_FILE_EXISTS);
}

ssize_t writeToOutputTarget(int fd, const void* data, std::size_t size) {
  // One WriteFile on a binary descriptor, the system's error as errno.
  return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

Error commitOutputTarget(const std::string& name, OutputTarget* target) {
  const int fd = target->fd;
  target->fd = -1;
  if (_close(fd) != 0) {
    Error err = Error::system("close", name, errno);
    discardOutputTarget(target);
    return err;
  }
  if (target->temporary.empty()) return {};
  const std::wstring temporary = fileSystemPath(target->temporary);
  const std::wstring replaced = fileSystemPath(target->replaced);
  // ReplaceFileW keeps the old file's attributes and access list; a file
  // that is not there (any more) is simply renamed into place.
  bool done = ReplaceFileW(replaced.c_str(), temporary.c_str(), nullptr,
                           REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                           nullptr) != 0;
  DWORD code = done ? ERROR_SUCCESS : GetLastError();
  // The one failure after which the old file is gone already: the new one
  // must not go too.
  const bool oldFileGone = code == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
  if (!done && (code == ERROR_FILE_NOT_FOUND || oldFileGone)) {
    done = MoveFileExW(temporary.c_str(), replaced.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!done) code = GetLastError();
  }
  if (!done && oldFileGone) {
    forgetTemporary();
    return windowsError("rename", name, code);
  }
  if (!done) {
    Error err = windowsError("rename", name, code);
    discardOutputTarget(target);
    return err;
  }
  forgetTemporary();
  target->temporary.clear();
  return {};
}

void discardOutputTarget(OutputTarget* target) {
  if (target->fd >= 0) _close(target->fd);
  target->fd = -1;
  if (!target->temporary.empty()) {
    DeleteFileW(fileSystemPath(target->temporary).c_str());
    forgetTemporary();
    target->temporary.clear();
  }
}

}  // namespace rxsplit
