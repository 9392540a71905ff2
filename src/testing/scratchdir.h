#pragma once

#include <filesystem>
#include <random>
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
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    // A name nobody else has: create_directory is false for one that exists.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      std::filesystem::path candidate = temp / ("rxsplit-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate, ec)) path_ = candidate;
      if (ec) return;
    }
    if (path_.empty()) return;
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
