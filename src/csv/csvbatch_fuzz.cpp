// Any bytes: reading them in batches must give exactly the records, lines
// and error that reading them one record at a time gives, whether every
// batch is kept to the end or two are handed round. The first byte picks
// the block size, so records cross blocks at every place.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "csv/csvbatch.h"
#include "csv/csvreader.h"

namespace {

struct Record {
  std::vector<std::string> cells;
  std::int64_t line = 0;
  bool operator==(const Record&) const = default;
};

struct Outcome {
  std::vector<Record> records;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

Outcome readRecords(std::string_view bytes, std::size_t blockSize) {
  rxsplit::StringSource source(bytes);
  rxsplit::CsvReader reader("fuzz.csv", &source, blockSize);
  Outcome out;
  std::vector<std::string_view> cells;
  for (;;) {
    bool got = false;
    if (rxsplit::Error err = reader.next(&cells, &got)) {
      out.error = err.message();
      return out;
    }
    if (!got) return out;
    out.records.push_back({{cells.begin(), cells.end()}, reader.recordLine()});
  }
}

void take(const rxsplit::CsvBatch& batch, Outcome* out) {
  for (std::size_t i = 0; i < batch.size(); ++i) {
    auto cells = batch.cells(i);
    out->records.push_back({{cells.begin(), cells.end()}, batch.line(i)});
  }
  if (batch.error()) out->error = batch.error().message();
}

bool last(const rxsplit::CsvBatch& batch) {
  const bool last = batch.ended() || batch.error();
  if (batch.size() == 0 && !last) std::abort();
  return last;
}

Outcome readBatchesKept(std::string_view bytes, std::size_t blockSize) {
  std::vector<std::unique_ptr<rxsplit::CsvBatch>> batches;
  {
    rxsplit::StringSource source(bytes);
    rxsplit::CsvReader reader("fuzz.csv", &source, blockSize);
    do {
      batches.push_back(std::make_unique<rxsplit::CsvBatch>());
      reader.nextBatch(batches.back().get());
    } while (!last(*batches.back()));
  }
  Outcome out;
  for (const auto& batch : batches) take(*batch, &out);
  return out;
}

Outcome readBatchesPooled(std::string_view bytes, std::size_t blockSize) {
  rxsplit::StringSource source(bytes);
  rxsplit::CsvReader reader("fuzz.csv", &source, blockSize);
  rxsplit::CsvBatch pool[2];
  Outcome out;
  for (std::size_t n = 0;; ++n) {
    rxsplit::CsvBatch& batch = pool[n % 2];
    if (n >= 2) take(batch, &out);
    reader.nextBatch(&batch);
    if (last(batch)) {
      if (n >= 1) take(pool[(n + 1) % 2], &out);
      take(batch, &out);
      return out;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t blockSize = 1 + data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Outcome expected = readRecords(bytes, blockSize);
  if (readBatchesKept(bytes, blockSize) != expected) std::abort();
  if (readBatchesPooled(bytes, blockSize) != expected) std::abort();
  return 0;
}
