#include "report/processfile.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "csv/csvbatch.h"
#include "files/filesource.h"
#include "perioddate/perioddate.h"
#include "process/batchring.h"
#include "report/cellcache.h"
#include "report/cellconversions.h"
#include "report/cleanstring.h"
#include "report/dayfirstdates.h"
#include "report/quantitysums.h"
#include "report/reportshape.h"
#include "report/saleindex.h"
#include "report/storecellcache.h"
#include "report/transactionnumbers.h"
#include "text/visibletext.h"

namespace rxsplit {

namespace {

/// A report that could not be had at all: its first read gives why, so
/// that it fails as any other report does.
class FailedSource : public ByteSource {
 public:
  explicit FailedSource(Error why) : why_(std::move(why)) {}
  Error read(char*, std::size_t, std::size_t*) override { return why_; }

 private:
  Error why_;
};

/// A data record, converted: all that merging needs of it.
struct ConvertedRow {
  SaleKey key;
  double quantity;
  // For the number of a sale the row starts: the store's digits and the
  // day of the year.
  StoreNumber storeNumber;
  std::uint16_t dayOfYear;
};

/// A period cell converted.
struct PeriodCell {
  bool read = false;
  SaleDay day = 0;
  std::uint16_t dayOfYear = 0;
};

/// Turns the records of a report, in order, into converted rows: scans the
/// header rows, converts the cells of data records, names their stores, and
/// notes the rows passed over and the customers merged into one store. It
/// needs no sale, so it runs on the thread that finds the records.
class RowConverter {
 public:
  RowConverter(PassedOverRows* passedOver, MergedCustomers* mergedCustomers)
      : passedOver_(passedOver), mergedCustomers_(mergedCustomers) {}

  /// Appends to `rows` the data records of `batch` converted, in order.
  /// Records before the first header row are skipped; later records whose
  /// four cells convert are data records; any other is scanned as a header
  /// again, moving the columns it names, or passed over. Stops at the first
  /// failure and returns it: a store whose number cannot be made, or else
  /// the batch's own error, after its records.
  Error convert(const CsvBatch& batch, std::vector<ConvertedRow>* rows) {
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (Error err = take(batch.cells(i), batch.line(i), rows)) return err;
    }
    return batch.error();
  }

  /// convert for one record, `cells`, starting on report line `line`.
  Error take(std::span<const std::string_view> cells, std::int64_t line,
             std::vector<ConvertedRow>* rows) {
    if (!foundSalesData_) {
      scanHeader(cells);
      return {};
    }
    if (lastColumn_ < cells.size()) {
      std::optional<std::int64_t> din = parseDin(cells[dinColumn_]);
      std::optional<double> qty = din ? quantityOf(cells[qtyColumn_]) : std::nullopt;
      const PeriodCell* period = qty ? periodOf(line, cells[periodColumn_]) : nullptr;
      if (period != nullptr && period->read) {
        StoreId store = 0;
        if (Error err = storeOf(cells[customerColumn_], &store)) return err;
        rows->push_back(ConvertedRow{SaleKey{store, period->day, *din}, *qty, storeNumbers_[store],
                                     period->dayOfYear});
        return {};
      }
    }
    ReportColumns before{customerColumn_, periodColumn_, dinColumn_, qtyColumn_};
    if (!scanHeader(cells)) passedOver_->consider(line, cells, before);
    return {};
  }

  bool foundSalesData() const { return foundSalesData_; }

  const DayFirstDates& dayFirstDates() const { return dayFirstDates_; }

  /// The names of the stores, in the order of their numbers.
  std::vector<std::string>& storeNames() { return storeNames_; }

 private:
  /// Whether the record names all four columns.
  bool scanHeader(std::span<const std::string_view> cells) {
    bool hasCustomer = false, hasPeriod = false, hasPillID = false, hasDispensed = false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      std::string name = cleanStringForComparison(cells[i]);
      if (name == "customer") {
        customerColumn_ = i;
        hasCustomer = true;
      } else if (name == "period") {
        periodColumn_ = i;
        hasPeriod = true;
      } else if (name == "pillid") {
        dinColumn_ = i;
        hasPillID = true;
      } else if (name == "dispensed") {
        qtyColumn_ = i;
        hasDispensed = true;
      }
    }
    lastColumn_ = std::max({customerColumn_, periodColumn_, dinColumn_, qtyColumn_});
    bool complete = hasCustomer && hasPeriod && hasPillID && hasDispensed;
    if (complete) foundSalesData_ = true;
    return complete;
  }

  /// parseQuantity of a cell, each short text converted once.
  std::optional<double> quantityOf(std::string_view cell) {
    if (const double* known = quantityByCell_.find(cell)) return *known;
    std::optional<double> qty = parseQuantity(cell);
    if (qty) quantityByCell_.remember(cell, *qty);
    return qty;
  }

  /// The date of a period cell, the cell of the record starting on `line`
  /// whose DIN and quantity converted. A cell the same as the one before is
  /// converted once: it would give the same date, and tell dayFirstDates_
  /// nothing new.
  const PeriodCell* periodOf(std::int64_t line, std::string_view cell) {
    if (const PeriodCell* known = periodByCell_.find(cell)) return known;
    std::optional<std::chrono::year_month_day> date = parsePeriodDate(cell);
    dayFirstDates_.consider(line, cell, date.has_value());
    lastPeriod_ = PeriodCell{};
    if (date) {
      lastPeriod_.read = true;
      lastPeriod_.day =
          static_cast<SaleDay>(std::chrono::sys_days(*date).time_since_epoch().count());
      lastPeriod_.dayOfYear = static_cast<std::uint16_t>(dayOfYear(*date));
    }
    periodByCell_.remember(cell, lastPeriod_);
    return &lastPeriod_;
  }

  /// The store of a customer cell: its cleaned name's number.
  Error storeOf(std::string_view cell, StoreId* store) {
    if (const StoreId* known = storeByCell_.find(cell)) {
      *store = *known;
      return {};
    }
    std::string name = cleanString(cell);
    auto found = storeByName_.find(name);
    if (found == storeByName_.end()) {
      std::string digits;
      if (Error err = convertStringToDigits(name, &digits)) return err;
      storeNumbers_.push_back(StoreNumber::of(digits));
      storeNames_.push_back(name);
      found =
          storeByName_.emplace(std::move(name), static_cast<StoreId>(storeNames_.size() - 1)).first;
    }
    storeByCell_.remember(cell, found->second);
    mergedCustomers_->consider(cell, found->second, found->first);
    *store = found->second;
    return {};
  }

  PassedOverRows* passedOver_;
  MergedCustomers* mergedCustomers_;
  std::size_t customerColumn_ = 0;
  std::size_t periodColumn_ = 0;
  std::size_t dinColumn_ = 0;
  std::size_t qtyColumn_ = 0;
  // The greatest of the four: a record with a cell there has all four.
  std::size_t lastColumn_ = 0;
  bool foundSalesData_ = false;
  DayFirstDates dayFirstDates_;
  ShortCellCache<double> quantityByCell_;
  LastCellCache<PeriodCell> periodByCell_;
  PeriodCell lastPeriod_;  // a long cell is not remembered

  std::vector<std::string> storeNames_;
  // convertStringToDigits of each store's name.
  std::vector<StoreNumber> storeNumbers_;
  std::unordered_map<std::string, StoreId> storeByName_;
  StoreCellCache storeByCell_;
};

/// Merges converted rows into the sales, in report order: a row whose
/// store, DIN and day have a sale adds its quantity to it; any other starts
/// a sale with the next free number for its base.
class SalesBuilder {
 public:
  /// `sales` must be empty; its store names are the caller's to add.
  explicit SalesBuilder(SalesList* sales) : sales_(sales), index_(sales) {}

  void add(std::span<const ConvertedRow> rows) {
    // Once the index is far larger than the cache a lookup waits for the
    // memory on most rows; asked for ahead, the slots are at hand. The keys'
    // hashes are kept from that pass for the lookups.
    hashes_.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      hashes_[i] = SaleIndex::hashOf(rows[i].key);
      index_.prefetchHash(hashes_[i]);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const ConvertedRow& row = rows[i];
      auto [position, isNew] = index_.findOrAdd(row.key, hashes_[i], sales_->size());
      if (isNew) {
        const TransactionNumber base =
            makeInvoiceNumbers(row.storeNumber, row.dayOfYear, row.key.din);
        sales_->push_back(
            sale{row.key.store, row.key.day, row.key.din, row.quantity, numbers_.issue(base)});
      } else {
        (*sales_)[position].quantity += row.quantity;
      }
    }
  }

 private:
  SalesList* sales_;
  SaleIndex index_;
  IssuedNumbers numbers_;
  std::vector<std::uint64_t> hashes_;  // of the rows being added
};

/// The records of `reader`, converted and merged on this thread, a batch
/// (about a block) at a time.
Error readRecords(CsvReader* reader, RowConverter* converter, SalesBuilder* builder) {
  CsvBatch batch;
  std::vector<ConvertedRow> rows;
  for (;;) {
    reader->nextBatch(&batch);
    rows.clear();
    Error err = converter->convert(batch, &rows);
    builder->add(rows);
    if (err || batch.ended()) return err;
  }
}

/// Reads as readRecords does, with the records found and converted on
/// `second` while this thread merges the rows converted before, in report
/// order. Returns false, having read nothing, when there is no second
/// thread.
bool readRecordsBeside(CsvReader* reader, RowConverter* converter, SalesBuilder* builder,
                       const SecondThread& second, Error* err) {
  if (!second.available()) return false;
  constexpr std::size_t kRowsBetweenLooks = 128;
  struct Batch {
    CsvBatch records;  // holds what the cells of the rows' records view
    std::vector<ConvertedRow> rows;
    Error error;  // after the rows
  };
  // Enough batches that neither side waits on the other's uneven blocks.
  BatchRing<Batch> batches(8);
  auto convertRecords = [&] {
    struct CloseOnExit {
      BatchRing<Batch>* batches;
      ~CloseOnExit() { batches->close(); }
    } closeOnExit{&batches};
    while (Batch* batch = batches.forFilling()) {
      reader->nextBatch(&batch->records);
      batch->rows.clear();
      batch->error = converter->convert(batch->records, &batch->rows);
      const bool last = batch->records.ended() || batch->error;
      batches.filled();
      if (last) return;
    }
  };
  // Between merges this thread reads the second half of each block.
  reader->onHalfWaiting([&] { batches.nudge(); });
  auto mergeRows = [&] {
    struct StopOnExit {
      BatchRing<Batch>* batches;
      ~StopOnExit() { batches->stop(); }
    } stopOnExit{&batches};
    for (;;) {
      bool halfWaiting = false;
      const Batch* batch = batches.forTakingOr([&] { return reader->halfWaiting(); }, &halfWaiting);
      if (halfWaiting) {
        reader->readWaitingHalf();
        continue;
      }
      if (batch == nullptr) return;
      // The finding thread is the slower: a half that waits while this
      // thread merges is read here between a few rows and the next, rather
      // than left to it.
      std::span<const ConvertedRow> rows = batch->rows;
      while (!rows.empty()) {
        const std::size_t count = std::min(rows.size(), kRowsBetweenLooks);
        builder->add(rows.first(count));
        rows = rows.subspan(count);
        if (reader->halfWaiting()) reader->readWaitingHalf();
      }
      if ((*err = batch->error)) return;
      batches.taken();
    }
  };
  const bool ran = second.run(convertRecords, mergeRows);
  reader->onHalfWaiting({});
  return ran;
}

/// processReport, and when `file` is the source, its check that the file
/// stayed as it was: the one place where `sales` is emptied, then built.
Error readReport(const std::string& fileName, ByteSource* source, const FileSource* file,
                 SalesList* sales, std::size_t blockSize, PassedOverRows* passedOver,
                 const SecondThread& second, MergedCustomers* mergedCustomers) {
  *sales = SalesList();
  PassedOverRows unusedRows;
  if (passedOver == nullptr) passedOver = &unusedRows;
  MergedCustomers unusedCustomers;
  if (mergedCustomers == nullptr) mergedCustomers = &unusedCustomers;
  const std::string label = visibleName(fileName);
  FirstBytesKept firstBytes(source);
  CsvReader reader(label, &firstBytes, blockSize);
  RowConverter converter(passedOver, mergedCustomers);
  SalesBuilder builder(sales);
  Error err;
  if (!readRecordsBeside(&reader, &converter, &builder, second, &err)) {
    err = readRecords(&reader, &converter, &builder);
  }
  for (std::string& name : converter.storeNames()) sales->addStore(std::move(name));
  if (!err && !converter.foundSalesData()) {
    err = Error::failure(label +
                         ": no header row naming the columns Customer, Period, Pill ID and "
                         "Dispensed");
  }
  if (!err) {
    if (std::optional<DayFirstDates::Shown> shown = converter.dayFirstDates().shown()) {
      err = Error::failure(dayFirstRefusal(label, *shown));
    }
  }
  // A file that gives no sale and is plainly no CSV text is told as what it
  // is.
  if (err || sales->empty()) {
    firstBytes.keepMore();
    const ReportShape shape = firstBytes.failed() ? ReportShape::kCsv : shapeOf(firstBytes.kept());
    if (shape != ReportShape::kCsv) err = Error::failure(shapeRefusal(label, shape));
  }
  if (!err) err = checkQuantitySums(fileName, *sales);
  // A report cut or grown while it was read would make books that look
  // complete; it may also be the cause of a CSV error.
  if (file != nullptr && file->changedWhileRead()) {
    err = Error::failure(label + ": the file changed while it was being read");
  }
  return err;
}

}  // namespace

Error ProcessFile(const std::string& fileName, SalesList* sales, PassedOverRows* passedOver,
                  const SecondThread& second, MergedCustomers* mergedCustomers) {
  *passedOver = PassedOverRows();
  if (mergedCustomers != nullptr) *mergedCustomers = MergedCustomers();
  std::string_view name = fileName;
  if (std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  std::size_t dot = name.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot);
  Error err = extension != ".csv" ? Error::failure("Unknown error occurred during file processing")
                                  : processCSV(fileName, sales, CsvReader::kDefaultBlockSize,
                                               passedOver, second, mergedCustomers);
  // What was read before a failure makes no books.
  if (err) *sales = SalesList();
  return err;
}

Error processCSV(const std::string& fileName, SalesList* sales, std::size_t blockSize,
                 PassedOverRows* passedOver, const SecondThread& second,
                 MergedCustomers* mergedCustomers) {
  FileSource file;
  Error opened = file.open(fileName);
  if (file.isFolder()) opened = Error::failure(folderRefusal(visibleName(fileName)));
  if (opened) {
    FailedSource unopened(std::move(opened));
    return processReport(fileName, &unopened, sales, blockSize, passedOver);
  }
  return readReport(fileName, &file, &file, sales, blockSize, passedOver, second, mergedCustomers);
}

Error processReport(const std::string& fileName, ByteSource* source, SalesList* sales,
                    std::size_t blockSize, PassedOverRows* passedOver, const SecondThread& second,
                    MergedCustomers* mergedCustomers) {
  return readReport(fileName, source, nullptr, sales, blockSize, passedOver, second,
                    mergedCustomers);
}

}  // namespace rxsplit
