#pragma once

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

 private:
  int fd_ = -1;
  std::string name_;
};

}  // namespace rxsplit
