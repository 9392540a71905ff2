#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rxsplit {

/// A fresh, empty directory under the system's temporary directory, removed
/// with everything in it when the object dies. Throws std::runtime_error
/// when it cannot be made.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }

  /// Makes the directory the working directory until this object dies, for
  /// tests of code that writes into the working directory; false when it
  /// cannot. Not for concurrent use within one process.
  [[nodiscard]] bool enter();

  void write(const std::string& name, const std::string& content) const;
  void makeDirectory(const std::string& name) const;
  /// The content of the regular file `name`; nothing when it is missing or no regular file.
  std::optional<std::string> read(const std::string& name) const;
  /// Every entry name, in the order the directory listing delivers them.
  std::vector<std::string> listing() const;
  /// The names the program offers: listing order, ".csv" last extension, not beginning with ".".
  std::vector<std::string> candidates() const;
  /// Every regular file with its content, and every directory as "<directory>".
  std::map<std::string, std::string> snapshot() const;

 private:
  std::string path_;
  std::filesystem::path previous_;  // the working directory before enter()
  bool entered_ = false;
};

/// Every entry name of `folder`, in the order the directory listing delivers them.
std::vector<std::string> listingOf(const std::string& folder);
/// The names the program offers in `folder`: listing order, ".csv" last extension, not
/// beginning with ".".
std::vector<std::string> candidatesIn(const std::string& folder);

}  // namespace rxsplit
