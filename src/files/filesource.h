#pragma once

#include <cstdint>
#include <string>

#include "error.h"
#include "files/bytesource.h"

namespace rxsplit {

/// A file opened for reading only, closed when the source is destroyed.
class FileSource : public ByteSource {
 public:
  FileSource() = default;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() override;

  /// Opens `name`; fails with "open NAME: REASON".
  Error open(const std::string& name);
  /// Fails with "read NAME: REASON".
  Error read(char* data, std::size_t size, std::size_t* got) override;

  /// For a regular file: whether it changed while it was read, so that what
  /// was read is no whole report. It changed when its size or modification
  /// time now differ from those at the open, or when the reads reached its
  /// end with another number of bytes than its size at the open (it grew or
  /// shrank in between). Always false for anything else (a FIFO, a device),
  /// which has no size to hold it to.
  bool changedWhileRead() const;

 private:
  int fd_ = -1;
  std::string name_;
  bool regular_ = false;
  std::int64_t sizeAtOpen_ = 0;
  std::int64_t modifiedAtOpen_ = 0;  // nanoseconds since the epoch
  std::int64_t bytesRead_ = 0;
  bool reachedEnd_ = false;
};

}  // namespace rxsplit
