// durability: what it costs to get a run's new files onto the disk before
// saying they have been written, two ways:
//
//   fsync each   fsync() of every new file, then of the folder;
//   syncfs       one syncfs() of the file system that holds the folder, then
//                fsync() of the folder.
//
//   durability [--files LIST] [--reps R] [--dir DIR] [--keep]
//
// For each count in LIST (default 3,20000: a small group of stores and a very
// large one) it makes a scratch folder under DIR (default $TMPDIR or /tmp).
// R times (default 1: with 20,000 files, fsync of each alone takes over a
// minute on a virtual disk) per way, in a new folder each time, it flushes
// everything the system has pending (sync(), not timed), writes the files
// afresh (not timed), then times the flushing alone. The files are 100 bytes
// to 4 KB, as purchase files are (a header and a few dozen invoice lines),
// the same sizes every time. The best of the R takes of each way is
// reported, with the cheaper one.
//
// syncfs() also writes what other processes have pending on the same file
// system, which the sync() before each take keeps small but not nil on a
// busy machine: compare takes on a quiet one.

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "benchsupport.h"

namespace {

using bench::die;
using bench::dieErrno;
using bench::nowNs;

struct Options {
  std::vector<std::size_t> files{3, 20000};
  int reps = 1;
  std::string dir;
  bool keep = false;
};

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: durability [--files LIST] [--reps R] [--dir DIR] [--keep]\n");
  std::exit(2);
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--keep") {
      options.keep = true;
      continue;
    }
    if (i + 1 >= argc) usage();
    const char* value = argv[++i];
    if (arg == "--files") {
      options.files.clear();
      for (const char* at = value; *at != '\0';) {
        char* end = nullptr;
        const double count = std::strtod(at, &end);  // 2e4 as well as 20000
        if (end == at || count < 1) usage();
        options.files.push_back(static_cast<std::size_t>(count));
        at = *end == ',' ? end + 1 : end;
        if (*end != ',' && *end != '\0') usage();
      }
    } else if (arg == "--reps") {
      options.reps = std::atoi(value);
      if (options.reps < 1) usage();
    } else if (arg == "--dir") {
      options.dir = value;
    } else {
      usage();
    }
  }
  if (options.dir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    options.dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }
  return options;
}

/// A purchase file of `size` bytes: a header line and invoice lines.
std::string purchaseFile(std::size_t size) {
  std::string content = "\"Invoice\",\"DIN\",\"Pack Size\",\"Qty\",\"Invoice Date\"\n";
  while (content.size() < size) {
    content += "\"T1234567890\",\"02245678\",\"1\",\"90.0\",\"2020-03-02\"\n";
  }
  content.resize(size);
  return content;
}

/// Writes `count` files into `folder`, 100 to 4000 bytes each, the same
/// sizes on every call; returns their names and adds their bytes to `bytes`.
std::vector<std::string> writeFiles(const std::string& folder, std::size_t count,
                                    std::uint64_t* bytes) {
  std::vector<std::string> names;
  std::uint64_t seed = 42;
  *bytes = 0;
  for (std::size_t i = 0; i < count; ++i) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    const std::size_t size = 100 + static_cast<std::size_t>((seed >> 33) % 3901);
    std::string name = folder + "/store" + std::to_string(i) + "-purchases.csv";
    const std::string content = purchaseFile(size);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) dieErrno("open " + name);
    if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
      dieErrno("write " + name);
    }
    ::close(fd);
    *bytes += size;
    names.push_back(std::move(name));
  }
  return names;
}

void fsyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) dieErrno("open " + folder);
  if (::fsync(fd) != 0) dieErrno("fsync " + folder);
  ::close(fd);
}

/// Milliseconds to make the files durable by fsync of each, then the folder.
/// Each is opened again, as a run with thousands of files must: it cannot
/// keep them all open until the last is written.
double fsyncEach(const std::string& folder, const std::vector<std::string>& names) {
  const std::int64_t start = nowNs();
  for (const std::string& name : names) {
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) dieErrno("open " + name);
    if (::fsync(fd) != 0) dieErrno("fsync " + name);
    ::close(fd);
  }
  fsyncFolder(folder);
  return static_cast<double>(nowNs() - start) / 1e6;
}

/// Milliseconds to make the files durable by one syncfs, then the folder.
double syncfsOnce(const std::string& folder) {
  const std::int64_t start = nowNs();
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) dieErrno("open " + folder);
  if (::syncfs(fd) != 0) dieErrno("syncfs " + folder);
  if (::fsync(fd) != 0) dieErrno("fsync " + folder);
  ::close(fd);
  return static_cast<double>(nowNs() - start) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  std::string scratch = options.dir + "/durability-XXXXXX";
  if (::mkdtemp(scratch.data()) == nullptr) dieErrno("mkdtemp " + scratch);

  std::printf("%8s %10s %14s %11s  %s\n", "files", "bytes", "fsync each ms", "syncfs ms",
              "cheaper");
  for (std::size_t count : options.files) {
    double bestEach = 1e300;
    double bestSyncfs = 1e300;
    std::uint64_t bytes = 0;
    for (int rep = 0; rep < options.reps; ++rep) {
      // A new folder for every take, so that each one creates its files.
      const std::string take = scratch + "/" + std::to_string(count) + "-" + std::to_string(rep);
      const std::string each = take + "-each";
      const std::string once = take + "-syncfs";
      for (const std::string& folder : {each, once}) {
        if (::mkdir(folder.c_str(), 0755) != 0) dieErrno("mkdir " + folder);
      }
      ::sync();
      std::vector<std::string> names = writeFiles(each, count, &bytes);
      bestEach = std::min(bestEach, fsyncEach(each, names));
      ::sync();
      writeFiles(once, count, &bytes);
      bestSyncfs = std::min(bestSyncfs, syncfsOnce(once));
    }
    std::printf("%8zu %10llu %14.1f %11.1f  %s (%.1fx)\n", count,
                static_cast<unsigned long long>(bytes), bestEach, bestSyncfs,
                bestEach <= bestSyncfs ? "fsync each" : "syncfs",
                std::max(bestEach, bestSyncfs) / std::max(std::min(bestEach, bestSyncfs), 1e-3));
    std::fflush(stdout);
  }

  if (options.keep) {
    std::printf("kept %s\n", scratch.c_str());
  } else {
    const std::string remove = "rm -rf '" + scratch + "'";
    if (std::system(remove.c_str()) != 0) die("could not remove " + scratch);
  }
  return 0;
}
