/*
 * Sets up and runs the DuckDB peer as child processes. Each external command goes through one
 * fork-and-exec helper that hands back exit status, resource usage and standard output, while
 * standard error lands in a log whose first line later explains a failure. Setup comes first,
 * since its result names the script that a run executes; the run then turns clock readings, rusage
 * and the printed counts into a PeerRun.
 */
#include "duckdbpeer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "benchsupport.h"

namespace bench {
namespace {

struct Finished {
  int status = 0;
  rusage usage{};
  std::string out;  // what it wrote on standard output
};

/// Runs `args` (found on PATH) in `dir` to its end, its standard output
/// caught and its standard error into `errorLog`.
Finished runIn(const std::vector<std::string>& args, const std::string& dir,
               const std::string& errorLog) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("pipeline: pipe");
    std::exit(1);
  }
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("pipeline: fork");
    std::exit(1);
  }
  if (pid == 0) {
    close(fds[0]);
    // Opened before chdir, so a relative log path still means the caller's directory. The dup2
    // copies do not carry close-on-exec, so they survive execvp.
    int err = open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (err >= 0) dup2(err, STDERR_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails; notFound() looks for this 127. _exit leaves the stdio
    // buffers copied from the parent unflushed.
    _exit(127);
  }
  // While the parent held this write end, read() below would never see end of file.
  close(fds[1]);
  Finished finished;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    finished.out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  // The wait comes after the pipe is drained, because a child blocked on a full pipe would never
  // exit.
  while (wait4(pid, &finished.status, 0, &finished.usage) < 0) {
    if (errno != EINTR) {
      std::perror("pipeline: wait4");
      std::exit(1);
    }
  }
  return finished;
}

bool succeeded(const Finished& f) { return WIFEXITED(f.status) && WEXITSTATUS(f.status) == 0; }
bool notFound(const Finished& f) { return WIFEXITED(f.status) && WEXITSTATUS(f.status) == 127; }

/// The first line of the log `file` and where to read the rest.
std::string firstLogLine(const std::string& file) {
  std::string first;
  if (std::FILE* f = std::fopen(file.c_str(), "r")) {
    char line[1024];
    // Blank lines are stripped to nothing and passed over; a missing or empty log leaves just the
    // path in brackets.
    while (first.empty() && std::fgets(line, sizeof line, f) != nullptr) {
      first = line;
      while (!first.empty() && (first.back() == '\n' || first.back() == '\r')) first.pop_back();
    }
    std::fclose(f);
  }
  return first + " (" + file + ")";
}

}  // namespace

std::optional<DuckDbPeer> setUpDuckDbPeer(const std::string& dir, std::string* why) {
  struct stat st {};
  if (stat((dir + "/duckdb_peer.mjs").c_str(), &st) != 0) {
    *why = dir + "/duckdb_peer.mjs is missing";
    return std::nullopt;
  }
  const std::string log = dir + "/setup.log";
  if (notFound(runIn({"node", "--version"}, dir, log))) {
    *why = "node is not installed";
    return std::nullopt;
  }
  // npm ci runs only while this file is absent, so later setups skip the install.
  if (stat((dir + "/node_modules/@duckdb/node-api/package.json").c_str(), &st) != 0) {
    std::printf("installing @duckdb/node-api into %s (npm ci) ...\n", dir.c_str());
    std::fflush(stdout);
    Finished npm = runIn({"npm", "ci", "--no-audit", "--no-fund", "--loglevel=error"}, dir, log);
    if (notFound(npm)) {
      *why = "npm is not installed";
      return std::nullopt;
    }
    if (!succeeded(npm)) {
      *why = "npm ci failed: " + firstLogLine(log);
      return std::nullopt;
    }
  }
  return DuckDbPeer{dir + "/duckdb_peer.mjs"};
}

std::optional<PeerRun> runDuckDbPeer(const DuckDbPeer& peer, const std::string& report, int threads,
                                     const std::string& workDir, std::string* why) {
  std::filesystem::remove_all(workDir);
  std::filesystem::create_directories(workDir);
  const std::string log = workDir + "/node.log";
  PeerRun run;
  run.started = nowNs();
  // The child changes into workDir before it starts, which is why the script and report paths must
  // be absolute.
  Finished node = runIn({"node", peer.script, report, std::to_string(threads)}, workDir, log);
  run.exited = nowNs();
  if (!succeeded(node)) {
    *why = "node " + peer.script + " failed: " + firstLogLine(log);
    return std::nullopt;
  }
  long long sales = -1, stores = -1;
  double ms = 0;
  // For example "sales 1200 stores 40 ms 812.5" sets run.sales to 1200; the other two values are
  // parsed only to check the form.
  if (std::sscanf(node.out.c_str(), "sales %lld stores %lld ms %lf", &sales, &stores, &ms) != 3) {
    *why = "unexpected output from the peer: " + node.out;
    return std::nullopt;
  }
  run.sales = sales;
  auto seconds = [](const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
  };
  run.cpuSeconds = seconds(node.usage.ru_utime) + seconds(node.usage.ru_stime);
  // Linux gives ru_maxrss in KiB, so no conversion is needed.
  run.peakKib = node.usage.ru_maxrss;
  return run;
}

void removeTree(const std::string& dir) {
  // The error_code overload does not throw on a failed removal, and the result is dropped.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace bench
