/*
 * Gives a test a fresh folder under the system's temporary directory and deletes it, contents
 * included, when the object is destroyed. Names are joined to path_, and each query goes to the
 * disk anew, so it sees what another process did there in the meantime. The candidate list and the
 * snapshot both build on the plain listing.
 */
#include "scratch_dir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rxsplit::e2e {

ScratchDir::ScratchDir() {
  // mkdtemp overwrites the six X's in place, so the pattern must be a writable string and
  // afterwards holds the real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "rxsplit-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
  }
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // With an error_code, remove_all reports a failed deletion there instead of throwing out of the
  // destructor, which would end the process.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name, const std::string& content) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
  out << content;
  // Flushed here because the stream's destructor would swallow a write error; a failed open is
  // caught here too.
  if (!out.flush()) throw std::runtime_error("cannot write " + name);
}

void ScratchDir::makeDirectory(const std::string& name) const {
  if (mkdir((path_ + "/" + name).c_str(), 0777) != 0) {
    throw std::runtime_error("mkdir " + name + ": " + std::strerror(errno));
  }
}

std::optional<std::string> ScratchDir::read(const std::string& name) const {
  std::string full = path_ + "/" + name;
  struct stat info {};
  if (stat(full.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // Whole blocks: a byte at a time takes seconds for the large reports of
  // some tests in a build without optimisation.
  std::ifstream in(full, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return std::move(content).str();
}

std::vector<std::string> ScratchDir::listing() const {
  std::vector<std::string> names;
  DIR* dir = opendir(path_.c_str());
  if (dir == nullptr) throw std::runtime_error("opendir: " + std::string(std::strerror(errno)));
  // Entries come in the directory's own order, unsorted.
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

std::vector<std::string> ScratchDir::candidates() const {
  std::vector<std::string> names;
  for (const std::string& name : listing()) {
    // The last dot decides: "March.csv.part" has the ending ".part" and is left out.
    std::size_t dot = name.rfind('.');
    if (name[0] != '.' && dot != std::string::npos && name.substr(dot) == ".csv") {
      names.push_back(name);
    }
  }
  return names;
}

std::map<std::string, std::string> ScratchDir::snapshot() const {
  std::map<std::string, std::string> entries;
  for (const std::string& name : listing()) {
    // Whatever read() refuses gets this marker, so a file replaced by a directory shows as a
    // difference between two snapshots.
    entries[name] = read(name).value_or("<directory>");
  }
  return entries;
}

}  // namespace rxsplit::e2e
