// csvread: times the CSV reader alone on a report held in memory.
//
//   csvread [--batch | --halves] FILE [REPS]
//
// Reads FILE into memory once, then REPS times (default 5) reads all its
// records with CsvReader in blocks of the default size (one record at a
// time, or with --batch in batches handed round between two, each block's
// halves read in turn, or with --halves so, the second halves read by a
// second thread that waits for them), and prints the
// records, the cells, a digest of the cells (FNV-1a over each cell and its
// end) and the best wall time of the reps. The timed reps only add up the
// cells' sizes; the digest, byte by byte, is taken in one more read, not
// timed, so that the time is the reader's. The digest lets a change that is
// meant to keep the records the same be checked; the time (or an
// instruction count under callgrind or perf stat) compares the reader
// before and after.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "csv/csvbatch.h"
#include "csv/csvreader.h"
#include "process/secondthread.h"

namespace {

struct Totals {
  std::uint64_t records = 0;
  std::uint64_t cells = 0;
  std::uint64_t digest = 14695981039346656037ULL;
  bool hashed = true;  // else the cells' sizes are only added up

  template <typename Cells>
  void add(const Cells& cells) {
    ++records;
    for (std::string_view cell : cells) {
      ++this->cells;
      if (!hashed) {
        digest += cell.size();
        continue;
      }
      for (char c : cell) digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
      digest = (digest ^ 0x100) * 1099511628211ULL;
    }
  }
};

[[noreturn]] void fail(const rxsplit::Error& err) {
  std::fprintf(stderr, "csvread: %s\n", err.message().c_str());
  std::exit(1);
}

Totals readAll(std::string_view bytes, bool hashed) {
  rxsplit::StringSource source(bytes);
  rxsplit::CsvReader reader("report.csv", &source);
  std::vector<std::string_view> cells;
  Totals totals;
  totals.hashed = hashed;
  for (;;) {
    bool got = false;
    if (rxsplit::Error err = reader.next(&cells, &got)) fail(err);
    if (!got) return totals;
    totals.add(cells);
  }
}

Totals readBatches(rxsplit::CsvReader* reader, bool hashed) {
  rxsplit::CsvBatch batches[2];
  Totals totals;
  totals.hashed = hashed;
  for (int n = 0;; n ^= 1) {
    rxsplit::CsvBatch& batch = batches[n];
    reader->nextBatch(&batch);
    for (std::size_t i = 0; i < batch.size(); ++i) totals.add(batch.cells(i));
    if (batch.error()) fail(batch.error());
    if (batch.ended()) return totals;
  }
}

Totals readAllBatches(std::string_view bytes, bool halvesAside, bool hashed) {
  rxsplit::StringSource source(bytes);
  rxsplit::CsvReader reader("report.csv", &source);
  const rxsplit::SecondThread second;
  if (!halvesAside || !second.available()) return readBatches(&reader, hashed);
  std::atomic<bool> done{false};
  Totals totals;
  const bool ran = second.run([&] { reader.readWaitingHalvesUntil(done); },
                              [&] {
                                totals = readBatches(&reader, hashed);
                                done = true;
                              });
  return ran ? totals : readBatches(&reader, hashed);
}

}  // namespace

int main(int argc, char** argv) {
  const bool halves = argc > 1 && std::string_view(argv[1]) == "--halves";
  const bool batches = halves || (argc > 1 && std::string_view(argv[1]) == "--batch");
  if (batches) {
    ++argv;
    --argc;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: csvread [--batch | --halves] FILE [REPS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "csvread: cannot open %s\n", argv[1]);
    return 1;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  auto read = [&](bool hashed) {
    return batches ? readAllBatches(bytes, halves, hashed) : readAll(bytes, hashed);
  };
  double best = 0;
  std::uint64_t sizes = 0;
  for (int i = 0; i < reps; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const Totals timed = read(false);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (i == 0 || ms < best) best = ms;
    if (i != 0 && timed.digest != sizes) {
      std::fprintf(stderr, "csvread: the reps read different cells\n");
      return 1;
    }
    sizes = timed.digest;
  }
  const Totals totals = read(true);
  std::printf("%" PRIu64 " records, %" PRIu64 " cells, digest %016" PRIx64
              ", best %.1f ms (%.1f MB/s)\n",
              totals.records, totals.cells, totals.digest, best,
              static_cast<double>(bytes.size()) / 1e3 / best);
  return 0;
}
