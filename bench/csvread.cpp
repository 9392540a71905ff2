// csvread: times the CSV reader alone on a report held in memory.
//
//   csvread [--batch] FILE [REPS]
//
// Reads FILE into memory once, then REPS times (default 5) reads all its
// records with CsvReader in blocks of the default size (one record at a
// time, or with --batch in batches handed round between two), and prints the
// records, the cells, a digest of the cells (FNV-1a over each cell and its
// end) and the best CPU time of the reps. The digest lets a change that is
// meant to keep the records the same be checked; the time (or an
// instruction count under callgrind) compares the reader before and after.

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "csv/csvbatch.h"
#include "csv/csvreader.h"

namespace {

struct Totals {
  std::uint64_t records = 0;
  std::uint64_t cells = 0;
  std::uint64_t digest = 14695981039346656037ULL;

  template <typename Cells>
  void add(const Cells& cells) {
    ++records;
    for (std::string_view cell : cells) {
      ++this->cells;
      for (char c : cell) digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
      digest = (digest ^ 0x100) * 1099511628211ULL;
    }
  }
};

[[noreturn]] void fail(const rxsplit::Error& err) {
  std::fprintf(stderr, "csvread: %s\n", err.message().c_str());
  std::exit(1);
}

Totals readAll(std::string_view bytes) {
  rxsplit::StringSource source(bytes);
  rxsplit::CsvReader reader("report.csv", &source);
  std::vector<std::string_view> cells;
  Totals totals;
  for (;;) {
    bool got = false;
    if (rxsplit::Error err = reader.next(&cells, &got)) fail(err);
    if (!got) return totals;
    totals.add(cells);
  }
}

Totals readAllBatches(std::string_view bytes) {
  rxsplit::StringSource source(bytes);
  rxsplit::CsvReader reader("report.csv", &source);
  rxsplit::CsvBatch batches[2];
  Totals totals;
  for (int n = 0;; n ^= 1) {
    rxsplit::CsvBatch& batch = batches[n];
    reader.nextBatch(&batch);
    for (std::size_t i = 0; i < batch.size(); ++i) totals.add(batch.cells(i));
    if (batch.error()) fail(batch.error());
    if (batch.ended()) return totals;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool batches = argc > 1 && std::string_view(argv[1]) == "--batch";
  if (batches) {
    ++argv;
    --argc;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: csvread [--batch] FILE [REPS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "csvread: cannot open %s\n", argv[1]);
    return 1;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  double best = 0;
  Totals totals;
  for (int i = 0; i < reps; ++i) {
    const std::clock_t start = std::clock();
    totals = batches ? readAllBatches(bytes) : readAll(bytes);
    const double ms = 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    if (i == 0 || ms < best) best = ms;
  }
  std::printf("%" PRIu64 " records, %" PRIu64 " cells, digest %016" PRIx64
              ", best cpu %.1f ms (%.1f MB/s)\n",
              totals.records, totals.cells, totals.digest, best,
              static_cast<double>(bytes.size()) / 1e3 / best);
  return 0;
}
