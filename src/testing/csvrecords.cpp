#include "testing/csvrecords.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "csv/csvcore.h"
#include "csv/csvreader.h"

namespace rxsplit {

void CsvRecords::take(const CsvBatch& batch) {
  for (std::size_t i = 0; i < batch.size(); ++i) {
    auto cells = batch.cells(i);
    records.push_back({{cells.begin(), cells.end()}, batch.line(i)});
  }
  if (batch.error()) error = batch.error().message();
}

std::ostream& operator<<(std::ostream& out, const CsvRecords& read) {
  for (const CsvRecords::Record& record : read.records) {
    out << "\n  line " << record.line << ":";
    for (const std::string& cell : record.cells) out << " [" << cell << "]";
  }
  out << "\n  error: [" << read.error << "]";
  if (!read.fault.empty()) out << "\n  fault: " << read.fault;
  return out;
}

bool lastBatch(const CsvBatch& batch, CsvRecords* read) {
  const bool last = batch.ended() || batch.error();
  // The first fault found is kept; later batches do not overwrite it.
  if (read->fault.empty()) {
    if (batch.ended() && batch.error()) read->fault = "a batch both ended and failed";
    if (!last && batch.size() == 0) read->fault = "an empty batch before the last";
  }
  return last;
}

CsvRecords readRecords(ByteSource* source, std::size_t blockSize) {
  CsvReader reader("March.csv", source, blockSize);
  CsvRecords read;
  std::vector<std::string_view> cells;
  for (;;) {
    bool got = false;
    if (Error err = reader.next(&cells, &got)) {
      read.error = err.message();
      return read;
    }
    if (!got) return read;
    read.records.push_back({{cells.begin(), cells.end()}, reader.recordLine()});
  }
}

CsvRecords readCore(std::string_view bytes, std::size_t piece, CsvScanWidth scan) {
  CsvCore core(scan);
  CsvRecords read;
  std::vector<std::string_view> cells;
  for (;;) {
    switch (core.next()) {
      case CsvFound::Record:
        core.cells(&cells);
        read.records.push_back({{cells.begin(), cells.end()}, core.recordLine()});
        break;
      case CsvFound::NeedInput:
        if (bytes.empty()) {
          core.endInput();
        } else {
          const std::size_t size = std::min(piece, bytes.size());
          core.feed(bytes.substr(0, size));
          bytes.remove_prefix(size);
        }
        break;
      case CsvFound::End:
        return read;
      case CsvFound::Fault: {
        const CsvFault& fault = core.fault();
        read.error = "line " + std::to_string(fault.line);
        if (fault.column != 0) read.error += ", column " + std::to_string(fault.column);
        read.error += ": " + fault.what;
        return read;
      }
    }
  }
}

CsvRecords readBatchesKept(ByteSource* source, std::size_t blockSize) {
  CsvRecords read;
  // Held by pointer, so that a batch keeps its address while the vector grows.
  std::vector<std::unique_ptr<CsvBatch>> batches;
  {
    CsvReader reader("March.csv", source, blockSize);
    do {
      batches.push_back(std::make_unique<CsvBatch>());
      reader.nextBatch(batches.back().get());
    } while (!lastBatch(*batches.back(), &read));
  }
  for (const auto& batch : batches) read.take(*batch);
  return read;
}

CsvRecords readBatchesPooled(ByteSource* source, std::size_t blockSize, std::size_t poolSize) {
  CsvReader reader("March.csv", source, blockSize);
  std::vector<CsvBatch> pool(poolSize);
  CsvRecords read;
  for (std::size_t n = 0;; ++n) {
    // `poolSize` must be at least 1, since it divides here.
    CsvBatch& batch = pool[n % poolSize];
    if (n >= poolSize) read.take(batch);
    reader.nextBatch(&batch);
    if (lastBatch(batch, &read)) {
      // Takes what the other batches still hold, oldest first. With `poolSize` 3 and the last
      // batch at n = 4, k = 5 and 6 take the fillings 2 and 3, and filling 4 follows. A k below
      // `poolSize` names a batch never filled.
      for (std::size_t k = n + 1; k < n + poolSize; ++k) {
        if (k >= poolSize) read.take(pool[k % poolSize]);
      }
      read.take(batch);
      return read;
    }
  }
}

}  // namespace rxsplit
