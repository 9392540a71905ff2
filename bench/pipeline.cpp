// pipeline: times the whole run on generated reports and compares it with a
// plain sequential read of the same file.
//
//   pipeline [--rows LIST] [--seed S] [--skew PERCENT] [--distinct] [--reps R]
//            [--merge-rows A,B] [--cache warm|cold] [--dir DIR] [--keep]
//            [--peer duckdb] [--threads 1|2]
//
// For each size in LIST (default 100000,1000000) it writes a report with
// gen_report (which must stand beside this program) into a scratch folder,
// reads the file once so that the page cache holds it, and then, R times
// (default 3), takes
//   - the plain read: open, read() in 1 MiB blocks to the end, close;
//   - the run: a fresh child process that runs the report as the program
//     does once it is chosen (runReport: ProcessFile, MakeCSV, GetStores and
//     MakePurchaseFiles, the files put in place) in the scratch folder, timed from the
//     call of ProcessFile (the operator's Enter) until the parent has reaped
//     the exited child, so freeing the sales list and the process teardown
//     count; the child's peak resident memory comes from wait4().
// Both timings see a warm page cache; with --cache cold the report's pages
// are dropped from the cache (posix_fadvise) before each of them instead.
// The best of the R takes is reported for each. The run gets a process of
// its own so that the peaks of different sizes never mix.
//
// The durable floor is the least a run that makes its files durable, all or
// nothing, can do: the report read once, the same number of files of the same
// sizes written through hidden temporaries, each one's writeback started as
// it is closed, one syncfs(), the renames and one fsync() of the folder. It
// is timed in a fresh folder and over an existing set of the same files, as
// a monthly run replaces last month's, and so is the run; "x durable"
// divides the run by the floor of the same case.
//
// A second floor, the write floor, is the time to write as many bytes as the
// run wrote, into as many files, through write() calls of the output
// buffer's size (OutputFile::kBufferSize, 64 KiB). No run can be faster
// than the plain read plus the write floor; "x floor" compares with both.
//
// The merge check runs two reports in which every row draws its DIN from the
// small hot set (--skew 100), so that nearly every extra row merges into an
// existing sale: the extra peak memory of the larger one must be explained
// by its extra sales, not by its extra rows.
//
// With --distinct the reports of LIST hold one sale per row (gen_report
// --distinct), and the peak memory is also told per sale: the size of the
// sale record, the sale index and the issued numbers, with nothing merged.
//
// Goals: 1,000,000 rows within 5x plain read + write floor and within 4x the
// durable floor in both cases, with a peak of at
// most half the report's size; ten times the rows within 11 times the time;
// with --distinct, at most 64 bytes of peak memory per sale.
//
// With --peer duckdb each size is also made by DuckDB (duckdb/, through node)
// on 1 and on 2 threads, interleaved with runs of rxsplit, and both are timed
// from the fork to the reaped exit; see comparePeer.
//
// With --threads 1 the run is given no second thread (as on a machine with
// one core), to compare with the default.
//
// Every output file is hashed (FNV-1a over names and bytes), so a change
// that is meant to keep the output the same can be checked by comparing the
// digests printed before and after it.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "benchsupport.h"
#include "books/outputfile.h"
#include "duckdbpeer.h"
#include "error.h"
#include "run.h"

namespace {

using bench::die;
using bench::dieErrno;
using bench::nowNs;

constexpr const char kReportName[] = "report.csv";

// --threads 1: the run is given no second thread.
bool gOneThread = false;

// What the child tells the parent through its pipe.
struct ChildReport {
  std::int64_t start = 0;        // before ProcessFile
  std::int64_t readDone = 0;     // ProcessFile returned
  std::int64_t writeDone = 0;    // MakeCSV and MakePurchaseFiles returned
  std::int64_t placeDone = 0;    // every file in place and on the disk
  std::int64_t baselineKib = 0;  // peak resident memory before ProcessFile
  std::int64_t sales = 0;
  std::int64_t stores = 0;
};

void writeAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) dieErrno("write");
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

void check(const rxsplit::Error& err) {
  if (err) die("run failed: " + err.message());
}

/// Takes the time between the run's steps.
class StepTimes : public rxsplit::RunObserver {
 public:
  explicit StepTimes(ChildReport* report) : report_(report) {}
  void reportRead(const rxsplit::SalesList& sales) override {
    report_->readDone = nowNs();
    report_->sales = static_cast<std::int64_t>(sales.size());
  }
  void purchasesPrepared(std::size_t stores) override {
    report_->writeDone = nowNs();
    report_->stores = static_cast<std::int64_t>(stores);
  }
  void purchasesWritten(std::size_t) override { report_->placeDone = nowNs(); }

 private:
  ChildReport* report_;
};

/// The child: one whole run in the current directory, as main does it after
/// the report has been chosen.
int runOne(const char* report, int fd, bool oneThread) {
  ChildReport result;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  result.baselineKib = usage.ru_maxrss;
  StepTimes times(&result);
  result.start = nowNs();
  check(rxsplit::runReport(report, &times, rxsplit::SecondThread(!oneThread)));
  writeAll(fd, &result, sizeof result);
  return 0;
}

std::string selfDirectory() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) dieErrno("readlink /proc/self/exe");
  path[n] = '\0';
  std::string self(path);
  return self.substr(0, self.rfind('/'));
}

std::string selfPath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) dieErrno("readlink /proc/self/exe");
  return std::string(path, static_cast<std::size_t>(n));
}

/// Runs argv to its end; false if it failed.
bool runProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) dieErrno("fork");
  if (pid == 0) {
    execv(argv[0], argv.data());
    std::fprintf(stderr, "pipeline: exec %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) dieErrno("waitpid");
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct RunResult {
  ChildReport child;
  std::int64_t exited = 0;  // parent's clock after reaping the child
  std::int64_t peakKib = 0;
  double cpuSeconds = 0;  // the child's user and system time

  double seconds() const { return static_cast<double>(exited - child.start) / 1e9; }
};

RunResult timeRun() {
  int fds[2];
  if (pipe(fds) != 0) dieErrno("pipe");
  pid_t pid = fork();
  if (pid < 0) dieErrno("fork");
  if (pid == 0) {
    close(fds[0]);
    std::string self = selfPath();
    std::string fd = std::to_string(fds[1]);
    execl(self.c_str(), self.c_str(), "--run-one", kReportName, fd.c_str(), gOneThread ? "1" : "2",
          static_cast<char*>(nullptr));
    std::fprintf(stderr, "pipeline: exec %s: %s\n", self.c_str(), std::strerror(errno));
    _exit(127);
  }
  close(fds[1]);
  RunResult result;
  std::size_t got = 0;
  char* into = reinterpret_cast<char*>(&result.child);
  while (got < sizeof result.child) {
    ssize_t n = read(fds[0], into + got, sizeof result.child - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fds[0]);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) dieErrno("wait4");
  }
  result.exited = nowNs();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got != sizeof result.child) {
    die("the run did not complete");
  }
  result.peakKib = usage.ru_maxrss;
  auto seconds = [](const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
  };
  result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return result;
}

bool gCold = false;

/// Drops the file's pages from the page cache when the cold cache was asked for.
void makeCold(const char* name) {
  if (!gCold) return;
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) dieErrno(std::string("open ") + name);
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

/// Reads the whole file in 1 MiB blocks; returns its size.
std::int64_t readWhole(const char* name) {
  static std::vector<char> buffer(1 << 20);
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) dieErrno(std::string("open ") + name);
  std::int64_t total = 0;
  for (;;) {
    ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) dieErrno(std::string("read ") + name);
    if (n == 0) break;
    total += n;
  }
  close(fd);
  return total;
}

/// Reads the whole file in 1 MiB blocks; returns the seconds taken.
double plainRead(const char* name, std::int64_t* bytes) {
  makeCold(name);
  std::int64_t start = nowNs();
  *bytes = readWhole(name);
  return static_cast<double>(nowNs() - start) / 1e9;
}

/// The size of the write() calls of the floors: the output buffer's, as
/// the run's output files are written.
constexpr std::int64_t kWriteSize = rxsplit::OutputFile::kBufferSize;

/// Writes `size` bytes to `fd` in kWriteSize write() calls.
void writeFloorFile(int fd, std::int64_t size) {
  static const std::vector<char> block(kWriteSize, 'x');
  for (std::int64_t left = size; left > 0; left -= kWriteSize) {
    writeAll(fd, block.data(), static_cast<std::size_t>(std::min(left, kWriteSize)));
  }
}

/// Writes files of the given sizes through kWriteSize write() calls, as the
/// run's output files are written; returns the seconds taken.
double writeFloor(const std::vector<std::int64_t>& sizes) {
  std::int64_t start = nowNs();
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    std::string name = "floor-" + std::to_string(i) + ".tmp";
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) dieErrno("open " + name);
    writeFloorFile(fd, sizes[i]);
    close(fd);
  }
  return static_cast<double>(nowNs() - start) / 1e9;
}

void removeWriteFloorFiles(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) unlink(("floor-" + std::to_string(i) + ".tmp").c_str());
}

/// Brings everything written to the file system of `dir` to the disk; the
/// seconds it took.
double flushFileSystem(const std::string& dir) {
  const std::int64_t start = nowNs();
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) dieErrno("open " + dir);
  if (syncfs(fd) != 0) dieErrno("syncfs " + dir);
  close(fd);
  return static_cast<double>(nowNs() - start) / 1e9;
}

/// The least a run that keeps its promises can do, timed: the report read
/// once, files of `sizes` written through kWriteSize write() calls into
/// hidden temporaries, each one's writeback started as it is closed
/// (sync_file_range), one syncfs(), each temporary renamed to its name in
/// `names` (replacing the file there, if any), one fsync() of the folder.
/// What was pending before is flushed first, untimed.
double durableFloor(const std::vector<std::string>& names, const std::vector<std::int64_t>& sizes) {
  flushFileSystem(".");
  makeCold(kReportName);
  const std::int64_t start = nowNs();
  readWhole(kReportName);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string temporary = "." + names[i] + ".floor";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) dieErrno("open " + temporary);
    writeFloorFile(fd, sizes[i]);
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    close(fd);
  }
  const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) dieErrno("open .");
  if (syncfs(dir) != 0) dieErrno("syncfs .");
  for (const std::string& name : names) {
    const std::string temporary = "." + name + ".floor";
    if (rename(temporary.c_str(), name.c_str()) != 0) dieErrno("rename " + temporary);
  }
  if (fsync(dir) != 0) dieErrno("fsync .");
  close(dir);
  return static_cast<double>(nowNs() - start) / 1e9;
}

bool isOutputName(std::string_view name) {
  constexpr std::string_view suffix = "-purchases.csv";
  return name == "CentralSales.csv" ||
         (name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix);
}

std::vector<std::string> outputFiles() {
  std::vector<std::string> names;
  DIR* dir = opendir(".");
  if (dir == nullptr) dieErrno("opendir");
  while (dirent* entry = readdir(dir)) {
    if (isOutputName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

void removeOutputs() {
  for (const std::string& name : outputFiles()) unlink(name.c_str());
}

std::vector<std::int64_t> outputSizes() {
  std::vector<std::int64_t> sizes;
  for (const std::string& name : outputFiles()) {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) dieErrno("stat " + name);
    sizes.push_back(st.st_size);
  }
  return sizes;
}

/// FNV-1a over every output file's name and bytes, in name order.
std::uint64_t outputDigest(std::int64_t* files, std::int64_t* bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  auto mix = [&hash](const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      hash ^= static_cast<unsigned char>(data[i]);
      hash *= 0x100000001b3ULL;
    }
  };
  std::vector<char> buffer(1 << 20);
  *files = 0;
  *bytes = 0;
  for (const std::string& name : outputFiles()) {
    mix(name.c_str(), name.size() + 1);
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) dieErrno("open " + name);
    for (;;) {
      ssize_t n = read(fd, buffer.data(), buffer.size());
      if (n < 0) dieErrno("read " + name);
      if (n == 0) break;
      mix(buffer.data(), static_cast<std::size_t>(n));
      *bytes += n;
    }
    close(fd);
    ++*files;
  }
  return hash;
}

struct Options {
  std::vector<std::uint64_t> rows{100000, 1000000};
  std::vector<std::uint64_t> mergeRows{100000, 1000000};
  std::string seed = "1";
  std::string skew = "50";
  bool distinct = false;
  int reps = 3;
  bool cold = false;
  std::string dir;
  bool keep = false;
  bool peerDuckDb = false;
};

std::vector<std::uint64_t> parseList(const char* text) {
  std::vector<std::uint64_t> values;
  std::string_view s(text);
  while (!s.empty()) {
    std::size_t comma = s.find(',');
    std::string item(s.substr(0, comma));
    std::uint64_t value = 0;
    std::size_t e = item.find_first_of("eE");
    char* end = nullptr;
    value = std::strtoull(item.substr(0, e).c_str(), &end, 10);
    if (e != std::string::npos) {
      int exponent = std::atoi(item.c_str() + e + 1);
      for (int i = 0; i < exponent; ++i) value *= 10;
    }
    if (value == 0) die("bad row count: " + item);
    values.push_back(value);
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  return values;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: pipeline [--rows LIST] [--seed S] [--skew PERCENT] [--distinct] [--reps R]\n"
               "                [--merge-rows A,B | --merge-rows none] [--cache warm|cold]\n"
               "                [--dir DIR] [--keep] [--peer duckdb] [--threads 1|2]\n"
               "LIST is comma-separated row counts, e.g. 1e5,1e6 (default 100000,1000000)\n");
  std::exit(2);
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--threads" && i + 1 < argc) {
      gOneThread = std::string_view(argv[++i]) == "1";
      continue;
    }
    if (arg == "--keep") {
      options.keep = true;
      continue;
    }
    if (arg == "--distinct") {
      options.distinct = true;
      continue;
    }
    if (i + 1 >= argc) usage();
    const char* value = argv[++i];
    if (arg == "--rows") {
      options.rows = parseList(value);
    } else if (arg == "--merge-rows") {
      options.mergeRows =
          std::string_view(value) == "none" ? std::vector<std::uint64_t>{} : parseList(value);
      if (!options.mergeRows.empty() && options.mergeRows.size() != 2) usage();
    } else if (arg == "--seed") {
      options.seed = value;
    } else if (arg == "--skew") {
      options.skew = value;
    } else if (arg == "--reps") {
      options.reps = std::max(1, std::atoi(value));
    } else if (arg == "--cache") {
      if (std::string_view(value) != "warm" && std::string_view(value) != "cold") usage();
      options.cold = std::string_view(value) == "cold";
    } else if (arg == "--dir") {
      options.dir = value;
    } else if (arg == "--peer") {
      if (std::string_view(value) != "duckdb") usage();
      options.peerDuckDb = true;
    } else {
      usage();
    }
  }
  return options;
}

struct SizeResult {
  std::uint64_t rows = 0;
  std::int64_t fileBytes = 0;
  double plainSeconds = 0;
  double writeSeconds = 0;
  RunResult best;
  std::int64_t peakKib = 0;  // the largest peak of the takes
  // With the durable floor: in a fresh folder [0] and over an existing set
  // of output files [1], the best floor and the best run (the run timed as
  // above).
  bool durable = false;
  double durableFloorSeconds[2] = {1e300, 1e300};
  double durableRunSeconds[2] = {1e300, 1e300};
};

/// The durable floor and the run, each in a fresh folder and over the set the
/// one before left, as a monthly run replaces last month's files.
void measureDurable(const std::vector<std::string>& names, const std::vector<std::int64_t>& sizes,
                    SizeResult* result) {
  for (int existing = 0; existing < 2; ++existing) {
    if (existing == 0) removeOutputs();
    result->durableFloorSeconds[existing] =
        std::min(result->durableFloorSeconds[existing], durableFloor(names, sizes));
  }
  for (int existing = 0; existing < 2; ++existing) {
    if (existing == 0) removeOutputs();
    flushFileSystem(".");
    makeCold(kReportName);
    result->durableRunSeconds[existing] =
        std::min(result->durableRunSeconds[existing], timeRun().seconds());
  }
}

SizeResult measure(const std::string& generator, std::uint64_t rows, const std::string& seed,
                   const std::string& skew, bool distinct, int reps, bool durable) {
  removeOutputs();
  std::vector<std::string> args = {
      generator, "--rows", std::to_string(rows), "--seed", seed, "--skew", skew, "-o", kReportName};
  if (distinct) args.push_back("--distinct");
  if (!runProgram(args)) {
    die("gen_report failed");
  }
  SizeResult result;
  result.rows = rows;
  plainRead(kReportName, &result.fileBytes);  // warms the page cache
  result.plainSeconds = 1e300;
  result.writeSeconds = 1e300;
  double bestRun = 1e300;
  std::vector<std::int64_t> sizes;
  std::vector<std::string> names;
  result.durable = durable;
  if (durable) {
    timeRun();  // the names and sizes of the output set
    names = outputFiles();
    sizes = outputSizes();
  }
  for (int i = 0; i < reps; ++i) {
    std::int64_t bytes = 0;
    result.plainSeconds = std::min(result.plainSeconds, plainRead(kReportName, &bytes));
    makeCold(kReportName);
    RunResult run = timeRun();
    if (i == 0) sizes = outputSizes();
    result.writeSeconds = std::min(result.writeSeconds, writeFloor(sizes));
    result.peakKib = std::max(result.peakKib, run.peakKib);
    if (run.seconds() < bestRun) {
      bestRun = run.seconds();
      result.best = run;
    }
    if (durable) measureDurable(names, sizes, &result);
  }
  removeWriteFloorFiles(sizes.size());
  return result;
}

double mib(std::int64_t kib) { return static_cast<double>(kib) / 1024.0; }

void printHeader() {
  std::printf("%9s %7s %7s %6s %8s %8s %8s %7s %7s %7s %7s %7s %7s %10s %6s %8s %8s %9s\n", "rows",
              "file MB", "sales", "stores", "plain ms", "write ms", "run ms", "cpu ms", "x plain",
              "x floor", "read", "write", "place", "rows/s", "MB/s", "peak MiB", "base MiB",
              "peak/file");
}

void printRow(const SizeResult& r) {
  const ChildReport& c = r.best.child;
  const double run = r.best.seconds();
  const double fileMb = static_cast<double>(r.fileBytes) / 1e6;
  std::printf(
      "%9" PRIu64 " %7.1f %7" PRId64 " %6" PRId64
      " %8.1f %8.1f %8.1f %7.1f %7.2f %7.2f %7.1f %7.1f %7.1f %10.0f %6.1f %8.1f %8.1f %9.2f\n",
      r.rows, fileMb, c.sales, c.stores, r.plainSeconds * 1e3, r.writeSeconds * 1e3, run * 1e3,
      r.best.cpuSeconds * 1e3, run / r.plainSeconds, run / (r.plainSeconds + r.writeSeconds),
      static_cast<double>(c.readDone - c.start) / 1e6,
      static_cast<double>(c.writeDone - c.readDone) / 1e6,
      static_cast<double>(c.placeDone - c.writeDone) / 1e6, static_cast<double>(r.rows) / run,
      fileMb / run, mib(r.peakKib), mib(c.baselineKib),
      static_cast<double>(r.peakKib) * 1024.0 / static_cast<double>(r.fileBytes));
}

void printDurable(const SizeResult& r) {
  if (!r.durable) return;
  std::printf(
      "%9s durable floor: fresh folder %.1f ms, run %.1f ms, %.2f x durable; over an existing "
      "set %.1f ms, run %.1f ms, %.2f x durable\n",
      "", r.durableFloorSeconds[0] * 1e3, r.durableRunSeconds[0] * 1e3,
      r.durableRunSeconds[0] / r.durableFloorSeconds[0], r.durableFloorSeconds[1] * 1e3,
      r.durableRunSeconds[1] * 1e3, r.durableRunSeconds[1] / r.durableFloorSeconds[1]);
}

const char* verdict(bool ok) { return ok ? "ok" : "MISSED"; }

// --- The DuckDB peer --------------------------------------------------------

struct PeerResult {
  std::uint64_t rows = 0;
  double rxsplitSeconds = 0;
  double duckdbSeconds[2] = {0, 0};       // on 1 and on 2 threads
  double duckdbFlushSeconds[2] = {0, 0};  // its files brought to the disk after it exited
};

/// The report of this size made R times by rxsplit and by DuckDB on 1 and on
/// 2 threads, taking turns so that a busy machine disturbs them alike; each
/// a fresh process timed from its fork to its reaped exit (so node's start
/// and the loading of DuckDB count, as the start of rxsplit does). DuckDB
/// writes under the folder duckdb-out, removed afterwards.
/// rxsplit's run ends with its files on the disk; DuckDB's end in the page
/// cache. So after each DuckDB run its files are flushed, timed on their
/// own: the next run never pays for them, and DuckDB's time with its flush
/// compares like with like.
std::optional<PeerResult> comparePeer(const bench::DuckDbPeer& peer, std::uint64_t rows, int reps) {
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) dieErrno("getcwd");
  const std::string report = std::string(cwd) + "/" + kReportName;
  const std::string out = std::string(cwd) + "/duckdb-out";
  PeerResult result;
  result.rows = rows;
  result.rxsplitSeconds = result.duckdbSeconds[0] = result.duckdbSeconds[1] = 1e300;
  double rxsplitCpu = 0;
  bench::PeerRun best[2];
  for (int i = 0; i < reps; ++i) {
    const std::int64_t forked = nowNs();
    RunResult run = timeRun();
    if (static_cast<double>(run.exited - forked) / 1e9 < result.rxsplitSeconds) {
      result.rxsplitSeconds = static_cast<double>(run.exited - forked) / 1e9;
      rxsplitCpu = run.cpuSeconds;
    }
    for (int threads = 1; threads <= 2; ++threads) {
      std::string why;
      std::optional<bench::PeerRun> duck = bench::runDuckDbPeer(peer, report, threads, out, &why);
      if (!duck) {
        std::printf("%9s duckdb: %s\n", "", why.c_str());
        bench::removeTree(out);
        return std::nullopt;
      }
      const double flush = flushFileSystem(out);
      if (duck->seconds() < result.duckdbSeconds[threads - 1]) {
        result.duckdbSeconds[threads - 1] = duck->seconds();
        result.duckdbFlushSeconds[threads - 1] = flush;
        best[threads - 1] = *duck;
      }
    }
  }
  bench::removeTree(out);
  std::printf("%9s duckdb: %" PRId64
              " sales; 1 thread %.1f ms (cpu %.1f, peak %.1f MiB), 2 threads %.1f ms "
              "(cpu %.1f, peak %.1f MiB); rxsplit %.1f ms (cpu %.1f), fork to exit\n"
              "%9s duckdb / rxsplit: %.2f on 1 thread, %.2f on 2 threads (cpu %.2f and %.2f)\n",
              "", best[0].sales, result.duckdbSeconds[0] * 1e3, best[0].cpuSeconds * 1e3,
              mib(best[0].peakKib), result.duckdbSeconds[1] * 1e3, best[1].cpuSeconds * 1e3,
              mib(best[1].peakKib), result.rxsplitSeconds * 1e3, rxsplitCpu * 1e3, "",
              result.duckdbSeconds[0] / result.rxsplitSeconds,
              result.duckdbSeconds[1] / result.rxsplitSeconds, best[0].cpuSeconds / rxsplitCpu,
              best[1].cpuSeconds / rxsplitCpu);
  std::printf(
      "%9s duckdb's files flushed after its exit: %.1f ms and %.1f ms; with that flush, "
      "duckdb / rxsplit: %.2f on 1 thread, %.2f on 2 threads\n",
      "", result.duckdbFlushSeconds[0] * 1e3, result.duckdbFlushSeconds[1] * 1e3,
      (result.duckdbSeconds[0] + result.duckdbFlushSeconds[0]) / result.rxsplitSeconds,
      (result.duckdbSeconds[1] + result.duckdbFlushSeconds[1]) / result.rxsplitSeconds);
  return result;
}

// -----------------------------------------------------------------------------

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string_view(argv[1]) == "--run-one") {
    return runOne(argv[2], std::atoi(argv[3]), std::string_view(argv[4]) == "1");
  }
  const Options options = parseOptions(argc, argv);
  const std::string generator = selfDirectory() + "/gen_report";

  std::string dir = options.dir;
  if (dir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/rxsplit-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) dieErrno("mkdtemp " + pattern);
    dir = pattern;
  } else if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    dieErrno("mkdir " + dir);
  }
  if (chdir(dir.c_str()) != 0) dieErrno("chdir " + dir);

  gCold = options.cold;
  std::optional<bench::DuckDbPeer> peer;
  if (options.peerDuckDb) {
    std::string why;
    peer = bench::setUpDuckDbPeer(selfDirectory() + "/duckdb", &why);
    if (!peer) std::printf("peer duckdb: skipped (%s)\n", why.c_str());
  }
  std::vector<PeerResult> peerResults;
  std::printf(
      "scratch folder %s; seed %s, skew %s%%, best of %d; page cache %s for both the plain read "
      "and the run\n",
      dir.c_str(), options.seed.c_str(), options.skew.c_str(), options.reps,
      gCold ? "cold (report dropped before each)" : "warm");
  std::printf(
      "times in ms; plain: read() of the report in 1 MiB blocks; write: the output's bytes in "
      "64 KiB\n"
      "write() calls; x floor: run / (plain + write); read: ProcessFile; write: MakeCSV and\n"
      "GetStores+MakePurchaseFiles; place: the files put in place, on the disk; run: ProcessFile "
      "to the child's exit; cpu: the child's "
      "user+system\n"
      "time (start-up included; steadier than run on a busy machine); MB = 10^6 bytes\n");
  printHeader();
  std::vector<SizeResult> results;
  bool allOk = true;
  for (std::uint64_t rows : options.rows) {
    results.push_back(
        measure(generator, rows, options.seed, options.skew, options.distinct, options.reps, true));
    printRow(results.back());
    printDurable(results.back());
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    std::uint64_t digest = outputDigest(&files, &bytes);
    std::printf("%9s output: %" PRId64 " files, %" PRId64 " bytes, digest %016" PRIx64 "\n", "",
                files, bytes, digest);
    if (peer) {
      if (std::optional<PeerResult> compared = comparePeer(*peer, rows, options.reps)) {
        peerResults.push_back(*compared);
      }
    }
    std::fflush(stdout);
  }

  std::printf("\ngoals:\n");
  for (const SizeResult& r : results) {
    const double floorRatio = r.best.seconds() / (r.plainSeconds + r.writeSeconds);
    const double cpuFloorRatio = r.best.cpuSeconds / (r.plainSeconds + r.writeSeconds);
    const bool timeGoal = r.rows == 1000000 && !options.distinct;
    const bool timeOk = floorRatio <= 5;
    const bool peakChecked = r.rows == 1000000 && !options.distinct;
    const bool peakOk = r.peakKib * 1024 * 2 <= r.fileBytes;
    std::printf("  %" PRIu64
                " rows: run %.2fx plain read + write floor%s (cpu %.2fx); peak %.1f MiB, %.2f of "
                "the file's %.1f MiB%s\n",
                r.rows, floorRatio, timeGoal ? (timeOk ? " (<= 5: ok)" : " (<= 5: MISSED)") : "",
                cpuFloorRatio, mib(r.peakKib),
                static_cast<double>(r.peakKib) * 1024.0 / static_cast<double>(r.fileBytes),
                static_cast<double>(r.fileBytes) / 1048576.0,
                peakChecked ? (peakOk ? " (<= 0.5: ok)" : " (<= 0.5: MISSED)") : "");
    if (timeGoal) allOk = allOk && timeOk;
    if (r.durable) {
      const char* where[] = {"in a fresh folder", "over an existing set"};
      for (int existing = 0; existing < 2; ++existing) {
        const double ratio = r.durableRunSeconds[existing] / r.durableFloorSeconds[existing];
        std::printf("           run %.2f x durable floor %s%s\n", ratio, where[existing],
                    timeGoal ? (ratio <= 4 ? " (<= 4: ok)" : " (<= 4: MISSED)") : "");
        if (timeGoal) allOk = allOk && ratio <= 4;
      }
    }
    if (peakChecked) allOk = allOk && peakOk;
    if (options.distinct && r.best.child.sales > 0) {
      const double sales = static_cast<double>(r.best.child.sales);
      const double perSale = static_cast<double>(r.peakKib) * 1024.0 / sales;
      const double perSaleAboveBase =
          static_cast<double>(r.peakKib - r.best.child.baselineKib) * 1024.0 / sales;
      const bool perSaleChecked = r.rows >= 1000000;
      std::printf(
          "           %.0f sales: peak %.1f bytes per sale (%.1f above the process's base)%s\n",
          sales, perSale, perSaleAboveBase,
          perSaleChecked ? (perSale <= 64 ? " (<= 64: ok)" : " (<= 64: MISSED)") : "");
      if (perSaleChecked) allOk = allOk && perSale <= 64;
    }
  }
  for (const PeerResult& p : peerResults) {
    const double ratio = p.duckdbSeconds[1] / p.rxsplitSeconds;
    const bool checked = p.rows == 1000000 && !options.distinct;
    std::printf("  %" PRIu64
                " rows: duckdb on 2 threads takes %.2fx the time of rxsplit%s; "
                "%.2fx with its files flushed as rxsplit's are\n",
                p.rows, ratio, checked ? (ratio >= 4 ? " (>= 4: ok)" : " (>= 4: MISSED)") : "",
                (p.duckdbSeconds[1] + p.duckdbFlushSeconds[1]) / p.rxsplitSeconds);
    if (checked) allOk = allOk && ratio >= 4;
  }
  for (const SizeResult& big : results) {
    for (const SizeResult& small : results) {
      if (big.rows != small.rows * 10) continue;
      const double ratio = big.best.seconds() / small.best.seconds();
      std::printf("  linearity: %" PRIu64 " rows take %.2fx the time of %" PRIu64
                  " rows (<= 11): %s\n",
                  big.rows, ratio, small.rows, verdict(ratio <= 11));
      allOk = allOk && ratio <= 11;
    }
  }

  if (!options.mergeRows.empty()) {
    std::printf(
        "\nmerge check (--skew 100: every row's DIN from the hot set, so most rows merge):\n");
    printHeader();
    SizeResult a =
        measure(generator, options.mergeRows[0], options.seed, "100", false, options.reps, false);
    printRow(a);
    SizeResult b =
        measure(generator, options.mergeRows[1], options.seed, "100", false, options.reps, false);
    printRow(b);
    const std::int64_t salesA = a.best.child.sales;
    const std::int64_t salesB = b.best.child.sales;
    const double perSale = salesA > 0 ? static_cast<double>(a.peakKib - a.best.child.baselineKib) *
                                            1024.0 / static_cast<double>(salesA)
                                      : 0.0;
    const double extraBytes = static_cast<double>(b.peakKib - a.peakKib) * 1024.0;
    const double allowed =
        1.5 * perSale * static_cast<double>(std::max<std::int64_t>(0, salesB - salesA)) + 1048576.0;
    const bool ok = extraBytes <= allowed;
    std::printf("  %" PRIu64 " more rows, %" PRId64
                " more sales: peak grew %.2f MiB (%.1f bytes per extra row; "
                "at %.0f bytes per sale the extra sales explain %.2f MiB): %s\n",
                b.rows - a.rows, salesB - salesA, extraBytes / 1048576.0,
                extraBytes / static_cast<double>(b.rows - a.rows), perSale,
                perSale * static_cast<double>(salesB - salesA) / 1048576.0, verdict(ok));
    allOk = allOk && ok;
  }

  if (options.keep) {
    std::printf("\nkept %s\n", dir.c_str());
  } else {
    removeOutputs();
    unlink(kReportName);
    if (options.dir.empty()) rmdir(dir.c_str());
  }
  return allOk ? 0 : 3;
}
