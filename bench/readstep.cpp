// readstep: times ProcessFile's read alone (processCSV: the CSV read, the
// conversions, the merge and the numbering) on one report.
//
//   readstep [--threads 1|2] FILE [REPS]
//
// Reads FILE REPS times (default 5) from the page cache (read once first)
// into a fresh sales list, and prints the sales, a digest of them, and for
// the best rep by wall time: the wall time, the CPU time of the calling
// thread (the merge, with two threads) and of the rest of the process (the
// second thread: the records found and converted). Under callgrind
// (`--threads 1 FILE 1`) it counts the read's instructions without the
// writes of a whole run.

#include <sys/resource.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "benchsupport.h"
#include "process/secondthread.h"
#include "report/processfile.h"
#include "report/sale.h"

namespace {

double processSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::uint64_t digestOf(const rxsplit::SalesList& sales) {
  std::uint64_t digest = 14695981039346656037ULL;
  auto mix = [&](std::uint64_t value) { digest = (digest ^ value) * 1099511628211ULL; };
  for (const rxsplit::sale& s : sales) {
    std::uint64_t quantityBits;
    std::memcpy(&quantityBits, &s.quantity, sizeof quantityBits);
    for (char c : sales.storeName(s)) mix(static_cast<unsigned char>(c));
    mix(static_cast<std::uint64_t>(s.saleDate));
    mix(static_cast<std::uint64_t>(s.din));
    mix(quantityBits);
    mix(s.rxNum.bits());
  }
  return digest;
}

}  // namespace

int main(int argc, char** argv) {
  bool oneThread = false;
  int first = 1;
  if (argc > 2 && std::string_view(argv[1]) == "--threads") {
    oneThread = std::string_view(argv[2]) == "1";
    first = 3;
  }
  if (argc - first < 1 || argc - first > 2) {
    std::fprintf(stderr, "usage: readstep [--threads 1|2] FILE [REPS]\n");
    return 2;
  }
  const std::string fileName = argv[first];
  const int reps = argc - first == 2 ? std::max(1, std::atoi(argv[first + 1])) : 5;
  {
    std::ifstream warm(fileName, std::ios::binary);
    std::vector<char> block(1 << 20);
    while (warm.read(block.data(), static_cast<std::streamsize>(block.size())) ||
           warm.gcount() > 0) {
    }
  }
  const rxsplit::SecondThread second(!oneThread);
  double bestWall = 1e300, bestHere = 0, bestAside = 0;
  std::size_t sales = 0;
  std::uint64_t digest = 0;
  for (int rep = 0; rep < reps; ++rep) {
    rxsplit::SalesList list;
    rxsplit::PassedOverRows passedOver;
    const double process = processSeconds();
    const double here = bench::threadSeconds();
    const std::int64_t start = bench::nowNs();
    if (rxsplit::Error err = rxsplit::ProcessFile(fileName, &list, &passedOver, second)) {
      bench::die(err.message());
    }
    const double wall = static_cast<double>(bench::nowNs() - start) * 1e-9;
    const double hereSeconds = bench::threadSeconds() - here;
    const double asideSeconds = processSeconds() - process - hereSeconds;
    if (wall < bestWall) {
      bestWall = wall;
      bestHere = hereSeconds;
      bestAside = asideSeconds;
    }
    sales = list.size();
    digest = digestOf(list);
  }
  std::printf("%zu sales, digest %016" PRIx64
              "; best of %d: read %.1f ms, cpu %.1f ms here (merge), %.1f ms aside\n",
              sales, digest, reps, bestWall * 1e3, bestHere * 1e3, std::max(0.0, bestAside) * 1e3);
  return 0;
}
