#include "files/directory.h"

#include <windows.h>

#include "port/windowsapi.h"

namespace rxsplit {

Error listFolder(const std::string& folder, std::vector<std::string>* names) {
  names->clear();
  const std::string shown = folder.empty() ? std::string(".") : folder;
  std::wstring pattern = fileSystemPath(shown);
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // The root of an empty drive lists nothing at all, not even "." and "..".
    if (code == ERROR_FILE_NOT_FOUND) return {};
    return windowsError("open", shown, code);
  }
  std::vector<std::string> found;
  DWORD readError = ERROR_NO_MORE_FILES;
  for (;;) {
    std::string entryName = utf8Text(entry.cFileName);
    if (entryName != "." && entryName != "..") found.push_back(std::move(entryName));
    if (!FindNextFileW(find, &entry)) {
      readError = GetLastError();
      break;
    }
  }
  FindClose(find);
  if (readError != ERROR_NO_MORE_FILES) return windowsError("readdir", shown, readError);
  *names = std::move(found);
  return {};
}

}  // namespace rxsplit
