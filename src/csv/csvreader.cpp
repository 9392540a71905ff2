#include "csv/csvreader.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#include "csv/csvbatch.h"

namespace rxsplit {

CsvReader::CsvReader(std::string fileName, ByteSource* source, std::size_t blockSize)
    : fileName_(std::move(fileName)),
      source_(source),
      block_(std::max<std::size_t>(blockSize, 1)) {}

CsvReader::~CsvReader() {
  // Another thread may still be reading the second half of the block.
  try {
    if (halfPosted_) half_.finish();
  } catch (...) {  // its failure has no one left to tell
  }
}

void CsvReader::readWaitingHalvesUntil(const std::atomic<bool>& done) {
  while (!done) {
    if (halfWaiting()) {
      readWaitingHalf();
    } else {
      std::this_thread::yield();
    }
  }
}

Error CsvReader::next(std::vector<std::string_view>* cells, bool* gotRecord) {
  cells->clear();
  *gotRecord = false;
  if (error_) return error_;
  for (;;) {
    switch (core_.next(cells)) {
      case CsvFound::Record:
        *gotRecord = true;
        return {};
      case CsvFound::End:
        return {};
      case CsvFound::Fault: {
        if (halfPosted_) {
          // The second half comes after the fault: it is not needed.
          halfPosted_ = false;
          half_.finish();
        }
        const CsvFault& fault = core_.fault();
        std::string where = fileName_ + ": line " + std::to_string(fault.line);
        if (fault.column != 0) where += ", column " + std::to_string(fault.column);
        return error_ = Error::failure(where + ": " + fault.what);
      }
      case CsvFound::NeedInput:
        if (halfPosted_) {
          joinSecondHalf();
          break;
        }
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
    core_.cutRecords(&batch->cells_, &batch->cellCount_, &batch->records_);
    // The core reuses its copies: the batch takes them.
    core_.takeCutCopies([&](std::size_t i, std::string& copied) {
      std::string& copy = batch->newCopy();
      copy.swap(copied);
      batch->cells_[i] = copy;
    });
    bool gotRecord = false;
    if (Error err = next(&record_, &gotRecord)) {
      batch->error_ = std::move(err);
      break;
    }
    if (!gotRecord) break;  // the end, or the block is gone with the batch
    const std::size_t first = batch->cellCount_;
    batch->putCells(record_);
    core_.takeCopies([&](std::size_t i, std::string& copied) {
      std::string& copy = batch->newCopy();
      copy.swap(copied);
      batch->cells_[first + i] = copy;
    });
    batch->records_.push_back({batch->cellCount_, core_.recordLine()});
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
    return {};
  }
  const std::size_t cut = batch_ != nullptr ? cutOf(got) : 0;
  if (cut != 0) {
    cut_ = cut;
    got_ = got;
    halfExpected_ = core_.expectedCells();
    const char* const half = block_.data() + cut;
    half_.post([this, half, size = got - cut] { readSecondHalf(half, size); });
    halfPosted_ = true;
  }
  core_.feed({block_.data(), cut != 0 ? cut : got});
  return {};
}

// After the first line feed from the middle of the block on, when a byte
// follows it; else 0: the block is read whole.
std::size_t CsvReader::cutOf(std::size_t got) const {
  const void* lf = std::memchr(block_.data() + got / 2, '\n', got - got / 2);
  if (lf == nullptr) return 0;
  const std::size_t cut = static_cast<const char*>(lf) - block_.data() + 1;
  return cut < got ? cut : 0;
}

// On whichever thread takes it: the records that end in the second half,
// read from the start of a record.
void CsvReader::readSecondHalf(const char* bytes, std::size_t size) {
  halfCore_.restartAtRecord(halfExpected_);
  halfCore_.feed({bytes, size});
  halfBatch_.clear();
  halfCopies_.clear();
  CsvBatch& batch = halfBatch_;
  for (;;) {
    halfCore_.cutRecords(&batch.cells_, &batch.cellCount_, &batch.records_);
    halfCore_.takeCutCopies([&](std::size_t i, std::string& copied) {
      batch.newCopy().swap(copied);
      halfCopies_.push_back(i);
    });
    halfRecord_.clear();
    if (halfCore_.next(&halfRecord_) != CsvFound::Record) break;
    const std::size_t first = batch.cellCount_;
    batch.putCells(halfRecord_);
    halfCore_.takeCopies([&](std::size_t i, std::string& copied) {
      batch.newCopy().swap(copied);
      halfCopies_.push_back(first + i);
    });
    batch.records_.push_back({batch.cellCount_, halfCore_.recordLine()});
  }
}

// The first half is read: the second half's reading stands if the first
// ended at the start of a record (not inside quotes) and both agree on the
// cells to a record. Then its records follow the first half's in the batch
// and its core goes on; else the first half's core reads the second half.
void CsvReader::joinSecondHalf() {
  halfPosted_ = false;
  half_.finish();
  const std::size_t expected = core_.expectedCells();
  const std::size_t found = halfCore_.expectedCells();
  if (!core_.atRecordStart() ||
      (halfExpected_ == 0 && expected != 0 && found != 0 && found != expected)) {
    core_.feed({block_.data() + cut_, got_ - cut_});
    return;
  }
  halfCore_.followOn(core_);
  CsvBatch& batch = *batch_;
  const std::int64_t linesBefore = core_.lineFeeds();
  if (!halfBatch_.records_.empty()) {
    // The batch takes the cells as they are; no record of this block follows.
    batch.secondFirst_ = batch.records_.size();
    batch.secondCells_.swap(halfBatch_.cells_);
    for (const CsvBatch::Record& record : halfBatch_.records_) {
      batch.records_.push_back({record.end, linesBefore + record.line});
    }
    std::size_t copy = 0;
    for (std::size_t cell : halfCopies_) {
      std::string& kept = batch.newCopy();
      kept.swap(halfBatch_.copies_[copy++]);
      batch.secondCells_[cell] = kept;
    }
  }
  std::swap(core_, halfCore_);
}

// The reader goes on in the batch's former block.
void CsvReader::giveBlockTo(CsvBatch* batch) {
  const std::size_t size = block_.size();
  block_.swap(batch->block_);
  block_.resize(size);
}

}  // namespace rxsplit
