#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace rxsplit {

/// An output file in the working directory written through a fixed-size
/// buffer. While bytes are added the file receives whole buffers only; the
/// rest reaches it at finish(). So an output no longer than the buffer is
/// written to the file in one piece, at the end.
///
/// The first failure of the file is kept: every later write(), flush() and
/// finish() returns that same error at once and sends nothing more to the
/// file. A file abandoned after a failure is closed by the destructor
/// without being flushed.
class OutputFile {
 public:
  static constexpr std::size_t kBufferSize = 4096;

  /// The system call that hands bytes to the file, with the signature of
  /// POSIX write(). Tests put a double here to watch the blocks the file
  /// receives or to make the file take less than it is offered.
  using WriteFunction = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

  /// `bufferSize` must be at least 1; an empty `writeFunction` means write().
  explicit OutputFile(std::size_t bufferSize = kBufferSize, WriteFunction writeFunction = {});
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Creates `name` (relative to the working directory) or truncates it to
  /// length zero, opened for reading and writing; a new file gets the
  /// permission bits 0666 narrowed by the umask. Call once.
  /// On failure returns "open NAME: REASON"; an existing file is untouched.
  Error create(const std::string& name);

  /// Adds `bytes` to the buffer. A buffer that is full when more bytes
  /// follow is first written to the file whole.
  /// On failure returns "write NAME: REASON", or "short write" when the file
  /// took only part of the buffer; the bytes it did not take are lost.
  Error write(std::string_view bytes);

  /// Writes what the buffer holds to the file; an empty buffer writes
  /// nothing. Fails as write() does.
  Error flush();

  /// Flushes, then closes the file. Returns the failure of either; a failed
  /// close gives "close NAME: REASON".
  Error finish();

 private:
  Error fail(Error error);

  std::vector<char> buffer_;
  std::size_t used_ = 0;
  WriteFunction writeFunction_;
  std::string name_;
  int fd_ = -1;
  Error failure_;
};

}  // namespace rxsplit
