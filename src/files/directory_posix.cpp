/*
 * Lists and removes entries of the working directory through POSIX calls, turning errno into an
 * Error.
 */
#include "files/directory.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>

namespace rxsplit {

Error listWorkingDirectory(std::vector<std::string>* names) {
  constexpr const char* kDirname = ".";
  names->clear();
  DIR* dir = opendir(kDirname);
  if (dir == nullptr) return Error::system("open", kDirname, errno);

  std::vector<std::string> found;
  int readError = 0;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      readError = errno;
      break;
    }
    found.emplace_back(entry->d_name);
  }
  // The listing's errno is already saved in readError, as closedir may overwrite it.
  closedir(dir);
  if (readError != 0) return Error::system("readdir", kDirname, readError);
  *names = std::move(found);
  return Error();
}

Error removeFromWorkingDirectory(const std::string& name) {
  if (::unlink(name.c_str()) != 0) return Error::system("remove", name, errno);
  return Error();
}

}  // namespace rxsplit
