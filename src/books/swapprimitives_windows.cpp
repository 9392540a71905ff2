#include <windows.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <map>

#include "books/fileidentity.h"
#include "books/outputtarget.h"
#include "books/replaceable_windows.h"
#include "books/swapprimitives.h"
#include "books/temporaryname.h"
#include "files/pathparts.h"
#include "port/windowsapi.h"

namespace rxsplit {

namespace {

std::string identityText(std::uint32_t volume, std::uint64_t index) {
  char text[40];
  std::snprintf(text, sizeof text, "%08" PRIx32 ":%016" PRIx64, volume, index);
  return text;
}

/// The reason of an error code alone, as "open NAME: REASON" would give it.
std::string reasonOf(DWORD code) {
  const std::string message = windowsError("", "", code).message();
  return message.substr(3);  // " : " before the reason
}

bool missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// The attributes each old file had before keepOldAt hid it, by its output's
// path, until the new file takes them at its name: the hidden attribute the
// file waits with would hide that too. Used by the run's one thread alone.
std::map<std::wstring, DWORD> gShownAs;

// Gives the temporary open as `temporary` what the old file `old` keeps
// besides its bytes and its attributes (which it takes when it is put in
// place): its creation time and its access list. As ReplaceFileW did, a
// volume or a system that keeps no access list is no failure.
void keepCreationTimeAndAccess(HANDLE old, HANDLE temporary) {
  FILETIME created{};
  if (GetFileTime(old, &created, nullptr, nullptr)) {
    SetFileTime(temporary, &created, nullptr, nullptr);
  }
  PACL access = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(old, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &access,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  // Entries the old file inherited are inherited afresh from the folder;
  // a list that inherits nothing stays so.
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION |
      ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                          : UNPROTECTED_DACL_SECURITY_INFORMATION);
  SetSecurityInfo(temporary, SE_FILE_OBJECT, what, nullptr, nullptr, access, nullptr);
  LocalFree(descriptor);
}

}  // namespace

Error findOutputPlace(const std::string& name, OutputPlace* place) {
  *place = OutputPlace();
  place->path = name;
  ExistingOutput existing;
  if (Error err = checkReplaceable(name, &existing)) return err;
  if (!existing.exists) return {};
  FileFacts& facts = place->facts;
  facts.exists = true;
  facts.identity = identityText(existing.volume, existing.index);
  facts.links = existing.links;
  // A symbolic link or another reparse point would be replaced itself, not
  // the file it leads to.
  facts.regular = (existing.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  return {};
}

std::string identityOf(const std::string& path) {
  // No access asked for: only the file's identity is read.
  HANDLE file = CreateFileW(fileSystemPath(path).c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!known) return {};
  return identityText(info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

Error createPrivateTemporary(const std::string& file, bool replacing, const std::string& name,
                             std::string* temporary) {
  const std::string folder = folderOf(file);
  const std::string base = baseOf(file);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = temporaryNameBeside(folder, base, GetCurrentProcessId());
    // Hidden from its first moment: Explorer shows no temporary during a run
    // or after a crash.
    HANDLE handle = CreateFileW(fileSystemPath(candidate).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, CREATE_NEW, waitingAttributes(0), nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
      if (replacing && (code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT)) {
        return Error::failure(name +
                              " cannot be replaced safely: its folder does not let a new file "
                              "be created (" +
                              reasonOf(code) + ")");
      }
      return windowsError("open", name, code);
    }
    CloseHandle(handle);
    *temporary = std::move(candidate);
    return {};
  }
  return windowsError("open", name, ERROR_FILE_EXISTS);
}

Error openTemporary(const std::string& temporary, const std::string& name, int* fd) {
  *fd = -1;
  // WRITE_DAC and READ_CONTROL, which the owner always has: the old file's
  // access list is given to it before it is closed.
  HANDLE handle = CreateFileW(
      fileSystemPath(temporary).c_str(), GENERIC_READ | GENERIC_WRITE | WRITE_DAC | READ_CONTROL,
      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return windowsError("open", name, GetLastError());
  const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (opened < 0) {
    CloseHandle(handle);
    return windowsError("open", name, ERROR_TOO_MANY_OPEN_FILES);
  }
  *fd = opened;
  return {};
}

ssize_t writeToOutputTarget(int fd, const void* data, std::size_t size) {
  // One WriteFile on a binary descriptor, the system's error as errno.
  return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

void closeQuietly(int fd) {
  if (fd >= 0) _close(fd);
}

Error closeWholeTemporary(int fd, const std::string& oldFile, const std::string& name) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  // The data reaches the disk before the name does.
  if (handle != INVALID_HANDLE_VALUE && !FlushFileBuffers(handle)) {
    const DWORD code = GetLastError();
    _close(fd);
    return windowsError("sync", name, code);
  }
  if (!oldFile.empty() && handle != INVALID_HANDLE_VALUE) {
    HANDLE old = CreateFileW(fileSystemPath(oldFile).c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (old == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      _close(fd);
      return windowsError("open", name, code);
    }
    keepCreationTimeAndAccess(old, handle);
    CloseHandle(old);
  }
  if (_close(fd) != 0) return Error::system("close", name, errno);
  return {};
}

Error keepOldAt(const std::string& file, const std::string& backup, const std::string&,
                const std::string& name) {
  const std::wstring wideFile = fileSystemPath(file);
  const DWORD attributes = GetFileAttributesW(wideFile.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return windowsError("rename", name, GetLastError());
  const DWORD code = keepOldFileAt(wideFile, fileSystemPath(backup), attributes);
  if (code != ERROR_SUCCESS) return windowsError("rename", name, code);
  gShownAs[wideFile] = attributes;
  return {};
}

Error placeNew(const std::string& temporary, const std::string& file, const std::string& backup,
               bool replacing, const std::string& name) {
  const std::wstring wideFile = fileSystemPath(file);
  ExistingOutput old;
  old.exists = replacing;
  if (replacing) {
    auto shown = gShownAs.find(wideFile);
    if (shown != gShownAs.end()) {
      old.attributes = shown->second;
    } else {
      // Hidden by another run: the old file shown as the user keeps it.
      const DWORD attributes = GetFileAttributesW(fileSystemPath(backup).c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES) {
        old.attributes = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN);
      }
    }
  }
  const DWORD code =
      placeNewFile(fileSystemPath(temporary), wideFile, placedAttributes(old), replacing);
  if (code != ERROR_SUCCESS) return windowsError("rename", name, code);
  gShownAs.erase(wideFile);
  return {};
}

Error giveBackOld(const std::string& backup, const std::string& file, const std::string& name) {
  const std::wstring wideFile = fileSystemPath(file);
  gShownAs.erase(wideFile);
  // Stopped between the link and the rename, the two names are one file,
  // and a rename between them would leave both; the second name goes with
  // the journal's other names.
  if (sameFile(backup, file)) {
    show(wideFile);
    return {};
  }
  const DWORD code = giveBack(fileSystemPath(backup), wideFile);
  if (code != ERROR_SUCCESS) return windowsError("rename", name, code);
  return {};
}

Error fullFolderPath(const std::string& folder, std::string* full, const std::string&) {
  // The long form is already a full path, made whole by the system.
  *full = utf8Text(fileSystemPath(folder.empty() ? std::string(".") : folder));
  if (full->back() != '\\') *full += '\\';
  return {};
}

bool nameExists(const std::string& path) {
  return GetFileAttributesW(fileSystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void showOutput(const std::string& file) { show(fileSystemPath(file)); }

Error removeName(const std::string& path, const std::string& name) {
  if (DeleteFileW(fileSystemPath(path).c_str())) return {};
  const DWORD code = GetLastError();
  if (missing(code)) return {};
  return windowsError("remove", name, code);
}

void removeNameNow(const char* path) noexcept { DeleteFileW(fileSystemPath(path).c_str()); }

// Every file is flushed before it is put in place, and every rename is
// written through: there is nothing left for the whole volume to flush.
Error syncFileSystemOf(const std::string&, const std::string&) { return {}; }

Error syncFolder(const std::string&, const std::string&) { return {}; }

Error writeDurableFile(const std::string& path, const std::string& bytes, const std::string& name) {
  // Hidden, as the temporaries are; an old hidden file at the name is only
  // replaced when the new one asks to be hidden too.
  HANDLE handle = CreateFileW(fileSystemPath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, waitingAttributes(0), nullptr);
  if (handle == INVALID_HANDLE_VALUE) return windowsError("open", name, GetLastError());
  std::string_view rest(bytes);
  while (!rest.empty()) {
    DWORD written = 0;
    const DWORD size = rest.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(rest.size());
    if (!WriteFile(handle, rest.data(), size, &written, nullptr) || written == 0) {
      const DWORD code = GetLastError();
      CloseHandle(handle);
      return windowsError("write", name, code);
    }
    rest.remove_prefix(written);
  }
  if (!FlushFileBuffers(handle)) {
    const DWORD code = GetLastError();
    CloseHandle(handle);
    return windowsError("sync", name, code);
  }
  if (!CloseHandle(handle)) return windowsError("close", name, GetLastError());
  return {};
}

}  // namespace rxsplit
