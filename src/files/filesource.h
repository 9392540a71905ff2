#pragma once

#include <cstdint>
#include <string>

#include "base/bytesource.h"
#include "error.h"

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
  /// Whether the name opened (or not opened) is a folder.
  bool isFolder() const { return folder_; }
  /// Fails with "read NAME: REASON".
  Error read(char* data, std::size_t size, std::size_t* got) override;

  /// For a regular file: whether it changed while it was read, so that what
  /// was read is no whole report. It changed when its size, modification
  /// time or status change time now differ from those at the open (an edit
  /// in place whose modification time was put back still changes the
  /// latter), when its name now leads to another file than the one opened or
  /// to none (it was renamed over or removed), or when the reads reached its
  /// end with another number of bytes than its size at the open (it grew or
  /// shrank in between). Always false for anything else (a FIFO, a device),
  /// which has no size to hold it to.
  bool changedWhileRead() const;

 private:
  /// What tells one state of a file from another: what a write changes, and
  /// which file it is. Filled by the platform's file.
  struct Stamp {
    std::int64_t size = 0;
    std::int64_t modified = 0;   // in the system's units of time
    std::int64_t changed = 0;    // status change time, in the same units
    std::uint64_t device = 0;    // or volume
    std::uint64_t file[2] = {};  // inode, or the 128-bit file id
    bool operator==(const Stamp&) const = default;
  };

  int fd_ = -1;
  std::string name_;
  bool regular_ = false;
  bool folder_ = false;
  Stamp atOpen_;
  std::int64_t bytesRead_ = 0;
  bool reachedEnd_ = false;
};

}  // namespace rxsplit
