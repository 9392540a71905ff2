/*
 * Reads and writes whole files in binary mode, so line ends pass unchanged on Windows too, and
 * lists a folder through a set, which does the sorting.
 */
#include "testing/workingfiles.h"

#include <fstream>
#include <iterator>

namespace rxsplit {

std::string readFile(const std::filesystem::path& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& name, const std::string& content) {
  // The temporary stream closes at the end of this statement.
  std::ofstream(name, std::ios::binary) << content;
}

std::set<std::string> entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

}  // namespace rxsplit
