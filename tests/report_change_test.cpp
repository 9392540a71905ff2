// A report that is changed or replaced while the run reads it: the run is
// refused and nothing is written, however the change tries to look like none.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "terminal_run.h"
#include "testing/scratchdir.h"

namespace rxsplit::e2e {
namespace {

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

std::string largeReport(int rows) {
  std::string report = "Customer,Period,Pill ID,Dispensed\n";
  for (int i = 0; i < rows; ++i) {
    report +=
        "A,2020-02-" + std::to_string(10 + i % 19) + "," + std::to_string(1000000 + i) + ",1\n";
  }
  return report;
}

/// How far process `pid` has read `file`: the offset of a descriptor it
/// holds on it, nullopt when it holds none.
std::optional<long long> readOffset(pid_t pid, const std::string& file) {
  std::error_code ec;
  const std::string proc = "/proc/" + std::to_string(pid);
  for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", ec)) {
    if (!std::filesystem::equivalent(entry.path(), file, ec)) continue;
    std::ifstream info(proc + "/fdinfo/" + entry.path().filename().string());
    std::string key;
    long long offset = 0;
    while (info >> key >> offset) {
      if (key == "pos:") return offset;
    }
  }
  return std::nullopt;
}

/// Writes `bytes` at `offset` of `path` without changing its size, then puts
/// its modification time back, as `touch -r` or `rsync --inplace -t` do; in
/// a later tick of the file system's clock than `changedBefore`, the
/// status change time it had, so that the edit can be told by time at all.
void editKeepingTime(const std::string& path, long long offset, const std::string& bytes,
                     const timespec& changedBefore) {
  struct stat before {};
  ASSERT_EQ(0, ::stat(path.c_str(), &before));
  struct stat after {};
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
    ASSERT_EQ(0, ::stat(path.c_str(), &after));
  } while (after.st_ctim.tv_sec == changedBefore.tv_sec &&
           after.st_ctim.tv_nsec == changedBefore.tv_nsec);
  ASSERT_EQ(before.st_size, after.st_size);
  ASSERT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

TEST(ReportChangeTest, AReportChangedUnseenWhileItIsReadIsRefused) {
  const std::string report = largeReport(200000);
  const long long firstQuantity = static_cast<long long>(report.find(",1\n")) + 1;
  struct Case {
    const char* what;
    std::function<void(const std::string& folder, const timespec& changedAtOpen)> change;
  };
  const Case cases[] = {
      {"edited in place to the same size, its modification time put back",
       [&](const std::string& folder, const timespec& changedAtOpen) {
         // The first row's quantity: 1 becomes 7.
         editKeepingTime(folder + "/March.csv", firstQuantity, "7", changedAtOpen);
       }},
      {"renamed over by another report",
       [&](const std::string& folder, const timespec&) {
         std::ofstream(folder + "/March.csv.part", std::ios::binary) << report;
         ASSERT_EQ(
             0, std::rename((folder + "/March.csv.part").c_str(), (folder + "/March.csv").c_str()));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("March.csv", report);
    dir.write("CentralSales.csv", "old central\n");
    const std::string path = dir.path() + "/March.csv";
    struct stat created {};
    ASSERT_EQ(0, ::stat(path.c_str(), &created));

    TerminalRun run(dir.path());
    ASSERT_TRUE(choose(run, dir.candidates(), "March.csv"));
    // Held still in the middle of the read, so the change lands before the
    // run's last look at the report, however busy the machine.
    std::optional<long long> offset;
    while (!(offset = readOffset(run.pid(), path))) {
      ASSERT_FALSE(run.waitExit(milliseconds(0)).finished) << run.describe();
    }
    run.sendSignal(SIGSTOP);
    ASSERT_TRUE(run.waitForStopped(true)) << run.describe();
    offset = readOffset(run.pid(), path);
    ASSERT_TRUE(offset && *offset < static_cast<long long>(report.size()))
        << "the read ended before the run was stopped";
    c.change(dir.path(), created.st_ctim);
    run.sendSignal(SIGCONT);

    ExitStatus status = run.waitExit();
    EXPECT_TRUE(status.exitedWith(1)) << status << "\n" << run.describe();
    EXPECT_EQ("March.csv: the file changed while it was being read", fatalMessage(run.errors()))
        << escaped(run.errors());
    EXPECT_EQ((std::vector<std::string>{"CentralSales.csv", "March.csv"}), sorted(dir.listing()));
    EXPECT_EQ("old central\n", dir.read("CentralSales.csv"));
  }
}

}  // namespace
}  // namespace rxsplit::e2e
