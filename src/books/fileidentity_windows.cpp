#include <windows.h>

#include "books/fileidentity.h"
#include "books/temporaryname.h"
#include "port/windowsapi.h"

namespace rxsplit {

// The limit is in UTF-16 units; for the ASCII names rxsplit makes, units are bytes.
std::optional<std::size_t> longestNameIn(const std::string& folder) {
  HANDLE directory = CreateFileW(fileSystemPath(folder.empty() ? "." : folder).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) return std::nullopt;
  DWORD longest = 0;
  const bool known = GetVolumeInformationByHandleW(directory, nullptr, 0, nullptr, &longest,
                                                   nullptr, nullptr, 0) != 0;
  CloseHandle(directory);
  if (!known || longest == 0) return std::nullopt;
  return static_cast<std::size_t>(longest);
}

bool fullPathFits(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t cut = slash == std::string::npos ? 0 : slash + 1;
  const std::string temporary = temporaryNameBeside(name.substr(0, cut), name.substr(cut), 0);
  return fileSystemPath(name).size() <= kLongestFileSystemPath &&
         fileSystemPath(temporary).size() <= kLongestFileSystemPath;
}

}  // namespace rxsplit
