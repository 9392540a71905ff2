#include "testing/scratchdir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace rxsplit {

ScratchDir::ScratchDir() {
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  // A name nobody else has: create_directory is false for one that exists.
  std::random_device random;
  // `path_` stays empty until a directory is really created, so it also ends the loop; a name
  // already taken costs one attempt.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    std::filesystem::path candidate = temp / ("rxsplit-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) path_ = candidate.string();
  }
  if (path_.empty()) throw std::runtime_error("no fresh directory in " + temp.string());
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Goes back first, because some systems refuse to remove a working directory. Errors are
  // dropped, as a destructor must not throw.
  if (entered_) std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

bool ScratchDir::enter() {
  std::error_code ec;
  std::filesystem::path previous = std::filesystem::current_path(ec);
  if (ec) return false;
  std::filesystem::current_path(path_, ec);
  if (ec) return false;
  // On a second call the current directory may be the scratch directory itself, so only the first
  // one is remembered.
  if (!entered_) previous_ = previous;
  entered_ = true;
  return true;
}

void ScratchDir::write(const std::string& name, const std::string& content) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
  out << content;
  // Flushing brings out errors of buffered writes; a failed open has already marked the stream, so
  // this one check covers both.
  if (!out.flush()) throw std::runtime_error("cannot write " + name);
}

void ScratchDir::makeDirectory(const std::string& name) const {
  std::error_code ec;
  // An existing directory gives false with no error code, hence the separate text "exists".
  if (!std::filesystem::create_directory(path_ + "/" + name, ec)) {
    throw std::runtime_error("mkdir " + name + ": " + (ec ? ec.message() : "exists"));
  }
}

std::optional<std::string> ScratchDir::read(const std::string& name) const {
  std::string full = path_ + "/" + name;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(full, ec)) return std::nullopt;
  // Whole blocks: a byte at a time takes seconds for the large reports of
  // some tests in a build without optimisation.
  std::ifstream in(full, std::ios::binary);
  std::ostringstream content;
  // An empty file sets the failbit of `content`, but str() still returns the empty text.
  content << in.rdbuf();
  return std::move(content).str();
}

std::vector<std::string> listingOf(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::vector<std::string> candidatesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : listingOf(folder)) {
    std::size_t dot = name.rfind('.');
    if (name[0] != '.' && dot != std::string::npos && name.substr(dot) == ".csv") {
      names.push_back(name);
    }
  }
  return names;
}

std::vector<std::string> ScratchDir::listing() const { return listingOf(path_); }

std::vector<std::string> ScratchDir::candidates() const { return candidatesIn(path_); }

std::map<std::string, std::string> ScratchDir::snapshot() const {
  std::map<std::string, std::string> entries;
  for (const std::string& name : listing()) {
    entries[name] = read(name).value_or("<directory>");
  }
  return entries;
}

}  // namespace rxsplit
