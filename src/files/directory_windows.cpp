/*
 * Lists and removes entries of the working directory through the wide-character Windows calls,
 * converting names to UTF-8 on the way out. Names gather in a local vector, so a listing that
 * fails part-way leaves the caller's empty.
 */
#include "files/directory.h"

#include <windows.h>

#include "port/windowsapi.h"

namespace rxsplit {

Error listWorkingDirectory(std::vector<std::string>* names) {
  constexpr const char* kDirname = ".";
  names->clear();
  WIN32_FIND_DATAW entry;
  std::wstring pattern = fileSystemPath(kDirname);
  // The separator is added only where missing; the wildcard then matches the directory's contents,
  // not the directory itself.
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // The root of an empty drive lists nothing at all, not even "." and "..".
    if (code == ERROR_FILE_NOT_FOUND) return Error();
    return windowsError("open", kDirname, code);
  }

  std::vector<std::string> found;
  DWORD readError = ERROR_NO_MORE_FILES;
  for (;;) {
    // FindFirstFileW has already filled the first entry, so each pass stores before it advances.
    found.push_back(utf8Text(entry.cFileName));
    if (!FindNextFileW(find, &entry)) {
      readError = GetLastError();
      break;
    }
  }
  FindClose(find);
  if (readError != ERROR_NO_MORE_FILES) return windowsError("readdir", kDirname, readError);
  *names = std::move(found);
  return Error();
}

Error removeFromWorkingDirectory(const std::string& name) {
  if (!DeleteFileW(fileSystemPath(name).c_str()))
    return windowsError("remove", name, GetLastError());
  return Error();
}

}  // namespace rxsplit
