#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/bytesink.h"
#include "books/cleanuplist.h"
#include "books/outputset.h"
#include "books/outputtarget.h"
#include "error.h"

namespace rxsplit {

/// An output file written through a fixed-size buffer and replaced whole or
/// not at all. While bytes are added the file receives whole buffers only;
/// the rest reaches it at finish(). So an output no longer than the buffer
/// is written to the file in one piece, at the end.
///
/// A regular file, or a name not there yet, is written into a hidden
/// temporary file beside it (see OutputSet), private to this user until it
/// is whole; the old file receives no byte meanwhile. Created as part of an
/// OutputSet, the file waits whole in its temporary after finish() until
/// the set puts all its files in place; created alone, finish() puts it in
/// place at once, as a set of one. After any failure, or destruction
/// without finish(), the temporary is gone and the old file is untouched.
/// An existing file keeps its owner, group, permission bits, access list
/// and extended attributes; a new one gets 0666 narrowed by the umask. A
/// name that is a symbolic link keeps its link: the file it leads to is
/// replaced. A file with other hard links, and anything that is not a
/// regular file (a device such as /dev/full, a FIFO), is refused: it
/// cannot be replaced as one unit.
///
/// The first failure of the file is kept: every later write(), flush() and
/// finish() returns that same error at once and sends nothing more to the
/// file. Errors name the output file, never the temporary.
///
/// As a ByteSink, its free span is the rest of the buffer: room() never
/// writes to the file, so whole buffers reach it as with write(), and a
/// failed file has no room.
class OutputFile final : public ByteSink {
 public:
  /// Sixteen pages: a write() of 64 KiB costs about a quarter of what
  /// sixteen of 4096 bytes cost, and the file gets the same bytes.
  static constexpr std::size_t kBufferSize = std::size_t{16} * 4096;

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
  /// class comment says: the target `set` prepared for it, or, with no set,
  /// a set of its own. Call once.
  /// On failure returns the refusal (OutputSet::prepare) or "open NAME:
  /// REASON"; nothing on disk changed.
  Error create(const std::string& name, OutputSet* set = nullptr);

  /// Adds `bytes` to the buffer. A buffer that is full when more bytes
  /// follow is first written to the file whole.
  /// A file that takes only part of the buffer is offered the rest until it
  /// takes all or fails. On failure returns "write NAME: REASON", or "short
  /// write" when the file took nothing without a reason; the temporary is
  /// removed at once (a file written in place keeps what reached it).
  Error write(std::string_view bytes) override;

  /// Writes what the buffer holds to the file; an empty buffer writes
  /// nothing. Fails as write() does, and with OutputSet::kStoppedText once
  /// the set is stopped.
  Error flush();

  /// Flushes, brings the data to the disk and closes the file: it is whole.
  /// Without a set of its own it waits for OutputSet::putInPlace; with one,
  /// it is put in place of the old one now. Returns the failure of any step:
  /// write()'s, "sync NAME: REASON", "close NAME: REASON" or "rename NAME:
  /// REASON"; the old file is then untouched.
  Error finish();

 private:
  Error fail(Error error);
  // The bytes the buffer holds: those before the free span.
  std::size_t used() const { return static_cast<std::size_t>(next() - buffer_.get()); }

  // Left uninitialised: every byte is written before it is sent.
  std::unique_ptr<char[]> buffer_;
  std::size_t bufferSize_;
  WriteFunction writeFunction_;
  std::string name_;
  std::unique_ptr<OutputSet> ownSet_;
  const OutputSet* set_ = nullptr;
  OutputTarget* target_ = nullptr;
  Error failure_;
};

}  // namespace rxsplit
