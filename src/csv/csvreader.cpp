#include "csv/csvreader.h"

#include <algorithm>
#include <utility>

#include "csv/csvbatch.h"

namespace rxsplit {

CsvReader::CsvReader(std::string fileName, ByteSource* source, std::size_t blockSize)
    : fileName_(std::move(fileName)),
      source_(source),
      block_(std::max<std::size_t>(blockSize, 1)) {}

Error CsvReader::next(std::vector<std::string_view>* cells, bool* gotRecord) {
  *gotRecord = false;
  if (error_) return error_;
  for (;;) {
    switch (core_.next()) {
      case CsvFound::Record:
        core_.cells(cells);
        *gotRecord = true;
        return {};
      case CsvFound::End:
        cells->clear();
        return {};
      case CsvFound::Fault: {
        const CsvFault& fault = core_.fault();
        std::string where = fileName_ + ": line " + std::to_string(fault.line);
        if (fault.column != 0) where += ", column " + std::to_string(fault.column);
        return error_ = Error::failure(where + ": " + fault.what);
      }
      case CsvFound::NeedInput:
        if (batch_ != nullptr && batch_->size() != 0) {
          // The batch is complete; the block goes with it.
          giveBlockTo(batch_);
          return {};
        }
        if (Error err = refill()) return error_ = std::move(err);
        break;
    }
  }
}

void CsvReader::nextBatch(CsvBatch* batch) {
  batch->clear();
  batch_ = batch;
  for (;;) {
    bool gotRecord = false;
    if (Error err = next(&batchRecord_, &gotRecord)) {
      batch->error_ = std::move(err);
      break;
    }
    if (!gotRecord) break;  // the end, or the block is gone with the batch
    const std::size_t first = batch->cells_.size();
    batch->cells_.insert(batch->cells_.end(), batchRecord_.begin(), batchRecord_.end());
    // The core reuses its copies: the batch takes them.
    core_.takeCopies([&](std::size_t i, std::string& copied) {
      std::string& copy = batch->newCopy();
      copy.swap(copied);
      batch->cells_[first + i] = copy;
    });
    batch->records_.push_back({batch->cells_.size(), core_.recordLine()});
  }
  batch_ = nullptr;
  if (batch->error_ || inputEnded_) {
    batch->ended_ = !batch->error_;
    giveBlockTo(batch);  // no longer read, but still viewed by the batch
  }
}

Error CsvReader::refill() {
  std::size_t got = 0;
  Error err = source_->read(block_.data(), block_.size(), &got);
  if (err) return err;
  if (got == 0) {
    inputEnded_ = true;
    core_.endInput();
  } else {
    core_.feed({block_.data(), got});
  }
  return {};
}

// The reader goes on in the batch's former block.
void CsvReader::giveBlockTo(CsvBatch* batch) {
  const std::size_t size = block_.size();
  block_.swap(batch->block_);
  block_.resize(size);
}

}  // namespace rxsplit
