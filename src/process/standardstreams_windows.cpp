#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <string>

#include "port/windowsapi.h"
#include "process/standardstreams.h"

namespace rxsplit {

void writeStandardError(std::string_view text) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  writeWhole(error, text);
}

void writeLineEndsAsTheyAre() {
  // A console is left in text mode, where it has always worked; a file or
  // pipe gets the bytes written, LF alone.
  for (FILE* stream : {stdout, stderr}) {
    const int fd = _fileno(stream);
    DWORD mode = 0;
    if (fd >= 0 && !GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode)) {
      _setmode(fd, _O_BINARY);
    }
  }
}

}  // namespace rxsplit
