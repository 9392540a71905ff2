#include "books/replaceable_windows.h"

#include <windows.h>

#include "port/windowsapi.h"

namespace rxsplit {

namespace {

// What SetFileAttributesW takes; the others (compressed, encrypted, sparse,
// reparse point ...) are the file system's to keep.
constexpr std::uint32_t kSettable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_TEMPORARY;

// Whether another handle is open on the file `path`: nothing can be renamed
// over such a file, even when it lets others delete it; it can be moved
// away, though. Asking for delete access shared with nobody tells.
bool heldByAnother(const std::wstring& path) {
  HANDLE file =
      CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(file);
  return false;
}

}  // namespace

Error checkReplaceable(const std::string& name, ExistingOutput* existing) {
  *existing = ExistingOutput();
  if (name.empty()) return windowsError("open", name, ERROR_PATH_NOT_FOUND);
  if (name.back() == '/' || name.back() == '\\') {
    return windowsError("open", name, ERROR_ACCESS_DENIED);
  }
  const std::wstring path = fileSystemPath(name);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return {};
    return windowsError("open", name, code);
  }
  // The attributes are read anyway: a read-only file is refused here, also
  // for an administrator, whose open would pass.
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return windowsError("open", name, ERROR_ACCESS_DENIED);
  }
  // Writing is what the run means to do to the file; deleting is what a
  // rename over it does. Nothing is written through this handle.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return windowsError("open", name, GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  const DWORD code = known ? ERROR_SUCCESS : GetLastError();
  CloseHandle(file);
  if (!known) return windowsError("open", name, code);
  existing->exists = true;
  existing->attributes = info.dwFileAttributes;
  existing->volume = info.dwVolumeSerialNumber;
  existing->links = info.nNumberOfLinks;
  existing->index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return {};
}

bool setAttributes(const std::wstring& path, std::uint32_t attributes) {
  attributes &= kSettable;
  return SetFileAttributesW(path.c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes) !=
         0;
}

std::uint32_t waitingAttributes(std::uint32_t attributes) {
  return (attributes & kSettable) | FILE_ATTRIBUTE_HIDDEN;
}

std::uint32_t placedAttributes(const ExistingOutput& original) {
  return original.exists ? original.attributes & kSettable : 0;
}

unsigned long causeOf(unsigned long code, const std::wstring& file) {
  return code == ERROR_ACCESS_DENIED && heldByAnother(file) ? ERROR_SHARING_VIOLATION : code;
}

unsigned long keepOldFileAt(const std::wstring& file, const std::wstring& backup,
                            std::uint32_t oldAttributes) {
  // A volume that keeps no attributes shows the backup; it is no failure.
  setAttributes(file, waitingAttributes(oldAttributes));
  if (!heldByAnother(file) && CreateHardLinkW(backup.c_str(), file.c_str(), nullptr)) {
    return ERROR_SUCCESS;
  }
  if (MoveFileExW(file.c_str(), backup.c_str(), MOVEFILE_WRITE_THROUGH)) return ERROR_SUCCESS;
  const DWORD code = GetLastError();
  setAttributes(file, oldAttributes);
  return causeOf(code, file);
}

unsigned long placeNewFile(const std::wstring& temporary, const std::wstring& file,
                           std::uint32_t attributes, bool replacing) {
  // Without replacing: a file someone put at a new name meanwhile stays.
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replacing ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExW(temporary.c_str(), file.c_str(), flags)) {
    return causeOf(GetLastError(), file);
  }
  setAttributes(file, attributes);
  return ERROR_SUCCESS;
}

unsigned long giveBack(const std::wstring& backup, const std::wstring& file) {
  if (!MoveFileExW(backup.c_str(), file.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return causeOf(GetLastError(), file);
  }
  show(file);
  return ERROR_SUCCESS;
}

void show(const std::wstring& file) {
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0) {
    setAttributes(file, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  }
}

}  // namespace rxsplit
