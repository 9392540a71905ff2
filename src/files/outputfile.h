#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "files/outputtarget.h"

namespace rxsplit {

/// An output file written through a fixed-size buffer and replaced whole or
/// not at all. While bytes are added the file receives whole buffers only;
/// the rest reaches it at finish(). So an output no longer than the buffer
/// is written to the file in one piece, at the end.
///
/// A regular file, or a name not there yet, is written into a temporary
/// file beside it whose name begins with "." (so it is never a candidate
/// report) and renamed over it by finish(): until then the old file stays
/// exactly as it was, and after any failure, after destruction without
/// finish(), or when the process ends by SIGINT, SIGTERM, SIGHUP or SIGQUIT
/// while the handler installed around the writing calls
/// removeUnfinishedOutput(), the temporary is gone and the old file is
/// untouched. A name that is a symbolic link keeps its link: the file it
/// leads to is replaced, its temporary made beside it. An existing file
/// keeps its permission bits; a new one gets 0666 narrowed by the umask.
/// Anything that is not a regular file (a device such as /dev/full, a FIFO)
/// is opened and written in place, never renamed over; so is an existing
/// file in a folder where this user can create nothing.
///
/// The first failure of the file is kept: every later write(), flush() and
/// finish() returns that same error at once and sends nothing more to the
/// file. Errors name the output file, never the temporary.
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

  /// Opens `name` (relative to the working directory) for writing, as the
  /// class comment says. Call once.
  /// On failure returns "open NAME: REASON"; nothing on disk changed.
  Error create(const std::string& name);

  /// Adds `bytes` to the buffer. A buffer that is full when more bytes
  /// follow is first written to the file whole.
  /// A file that takes only part of the buffer is offered the rest until it
  /// takes all or fails. On failure returns "write NAME: REASON", or "short
  /// write" when the file took nothing without a reason; the temporary is
  /// removed at once (a file written in place keeps what reached it).
  Error write(std::string_view bytes);

  /// Where `size` more bytes can be put straight into the buffer, to be
  /// added with added(size); nullptr when the buffer has less room than
  /// that, or the file has failed: the bytes then go through write(). Never
  /// writes to the file, so whole buffers reach it as with write().
  char* room(std::size_t size) {
    return failure_ || buffer_.size() - used_ < size ? nullptr : buffer_.data() + used_;
  }
  /// Adds the `size` bytes put at room(size).
  void added(std::size_t size) { used_ += size; }

  /// Writes what the buffer holds to the file; an empty buffer writes
  /// nothing. Fails as write() does.
  Error flush();

  /// Flushes, closes, and puts the file in place of the old one. Returns the
  /// failure of any step: write()'s, "close NAME: REASON" or "rename NAME:
  /// REASON"; the old file is then untouched.
  Error finish();

 private:
  Error fail(Error error);

  std::vector<char> buffer_;
  std::size_t used_ = 0;
  WriteFunction writeFunction_;
  std::string name_;
  OutputTarget target_;
  Error failure_;
};

/// Removes the temporary of the output file being written, if there is one.
/// Async-signal-safe: for a handler of a signal that ends the process.
void removeUnfinishedOutput() noexcept;

}  // namespace rxsplit
