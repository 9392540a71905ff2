#include "files/directory.h"

#include <dirent.h>

#include <cerrno>

namespace rxsplit {

Error listFolder(const std::string& folder, std::vector<std::string>* names) {
  names->clear();
  const std::string path = folder.empty() ? std::string(".") : folder;
  std::string shown = path;
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return Error::system("open", shown, errno);
  std::vector<std::string> found;
  int readError = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      readError = errno;
      break;
    }
    std::string entryName = entry->d_name;
    if (entryName != "." && entryName != "..") found.push_back(std::move(entryName));
  }
  ::closedir(dir);
  if (readError != 0) return Error::system("readdir", shown, readError);
  *names = std::move(found);
  return {};
}

}  // namespace rxsplit
