#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace rxsplit {

/// For tests of code that writes into the working directory: makes a fresh
/// empty directory under the system's temporary directory and changes into
/// it; the destructor changes back and removes the directory with all it
/// holds. Not for concurrent use within one process.
class ScratchDir {
 public:
  ScratchDir() {
    std::error_code ec;
    previous_ = std::filesystem::current_path(ec);
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "rxsplit-XXXXXX").string();
    if (ec || ::mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    std::filesystem::current_path(path_, ec);
    entered_ = !ec;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (entered_) std::filesystem::current_path(previous_, ec);
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  /// Whether the directory was made and is now the working directory.
  bool entered() const { return entered_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
  bool entered_ = false;
};

}  // namespace rxsplit
