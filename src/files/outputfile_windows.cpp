#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "files/outputfile.h"
#include "files/windowsapi.h"

namespace rxsplit {

namespace {

// The C runtime's write() on a binary descriptor is one WriteFile, with the
// system's error mapped to errno, as the buffer logic expects.
ssize_t writeDescriptor(int fd, const void* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

}  // namespace

OutputFile::OutputFile(std::size_t bufferSize, WriteFunction writeFunction)
    : buffer_(bufferSize), writeFunction_(std::move(writeFunction)) {
  if (!writeFunction_) writeFunction_ = writeDescriptor;
}

OutputFile::~OutputFile() {
  // Reached without finish() only after a failure: the buffer's bytes are
  // dropped, nothing more goes to the file.
  if (fd_ >= 0) _close(fd_);
}

Error OutputFile::create(const std::string& name) {
  name_ = name;
  // Others may read the file while it is written; a program that holds it
  // open for writing (a spreadsheet) makes the creation fail untouched.
  HANDLE file = CreateFileW(wideText(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(windowsError("open", name, GetLastError()));
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    return fail(windowsError("open", name, ERROR_TOO_MANY_OPEN_FILES));
  }
  fd_ = fd;
  return Error();
}

Error OutputFile::write(std::string_view bytes) {
  if (failure_) return failure_;
  while (!bytes.empty()) {
    if (used_ == buffer_.size()) {
      if (Error err = flush()) return err;
    }
    std::size_t n = std::min(bytes.size(), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
  }
  return Error();
}

Error OutputFile::flush() {
  if (failure_) return failure_;
  if (used_ == 0) return Error();
  ssize_t n;
  do {
    n = writeFunction_(fd_, buffer_.data(), used_);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return fail(Error::system("write", name_, errno));
  auto taken = static_cast<std::size_t>(n);
  if (taken < used_) {
    std::memmove(buffer_.data(), buffer_.data() + taken, used_ - taken);
    used_ -= taken;
    return fail(Error::failure("short write"));
  }
  used_ = 0;
  return Error();
}

Error OutputFile::finish() {
  if (Error err = flush()) return err;
  int fd = std::exchange(fd_, -1);
  if (_close(fd) != 0) return fail(Error::system("close", name_, errno));
  return Error();
}

Error OutputFile::fail(Error error) {
  failure_ = std::move(error);
  return failure_;
}

}  // namespace rxsplit
