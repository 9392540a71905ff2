#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytesource.h"
#include "csv/csvbatch.h"
#include "csv/csvscan.h"

namespace rxsplit {

/// What a CsvReader reads, copied out, so that ways of reading one input
/// (record by record, in batches kept or handed round) can be compared.
struct CsvRecords {
  struct Record {
    std::vector<std::string> cells;
    std::int64_t line = 0;
    bool operator==(const Record&) const = default;
  };
  std::vector<Record> records;
  std::string error;  // empty: the input reads to its end
  // A batch that broke its contract (empty before the last, or both ended
  // and failed); empty when none did.
  std::string fault;
  bool operator==(const CsvRecords&) const = default;

  /// Adds the records of `batch`, then its error.
  void take(const CsvBatch& batch);
};

std::ostream& operator<<(std::ostream& out, const CsvRecords& read);

/// Whether `batch` is the last one (ended or failed); a batch that breaks
/// its contract is noted in `read->fault`.
bool lastBatch(const CsvBatch& batch, CsvRecords* read);

/// Everything `source` holds, read with next() in blocks of `blockSize`.
CsvRecords readRecords(ByteSource* source, std::size_t blockSize);

/// What a CsvCore that cuts records with `scan` answers to `bytes` fed in
/// pieces of `piece` bytes: its records and its fault as "line L, column C:
/// WHAT" (the column left out when 0).
CsvRecords readCore(std::string_view bytes, std::size_t piece, CsvScanWidth scan);

/// The same with nextBatch, every batch kept until the reader is gone: a
/// cell that views the reader's block, or a copy the reader reuses, shows.
CsvRecords readBatchesKept(ByteSource* source, std::size_t blockSize);

/// The same with nextBatch through `poolSize` batches handed round: each is
/// read just before it is filled again, after the others were filled.
CsvRecords readBatchesPooled(ByteSource* source, std::size_t blockSize, std::size_t poolSize);

}  // namespace rxsplit
