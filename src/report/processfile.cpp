#include "report/processfile.h"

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
#include "report/cellconversions.h"
#include "report/cleanstring.h"
#include "report/quantitysums.h"
#include "report/saleindex.h"
#include "report/storecellcache.h"
#include "report/transactionnumbers.h"
#include "text/visibletext.h"

namespace rxsplit {

Error ProcessFile(const std::string& fileName, SalesList* sales, PassedOverRows* passedOver,
                  const SecondThread& second) {
  sales->clear();
  *passedOver = PassedOverRows();
  std::string_view name = fileName;
  if (std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  std::size_t dot = name.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot);
  if (extension != ".csv") return Error::failure("Unknown error occurred during file processing");

  Error err = processCSV(fileName, sales, CsvReader::kDefaultBlockSize, passedOver, second);
  if (err) sales->clear();
  return err;
}

Error processCSV(const std::string& fileName, SalesList* sales, std::size_t blockSize,
                 PassedOverRows* passedOver, const SecondThread& second) {
  sales->clear();
  FileSource source;
  if (Error err = source.open(fileName)) return err;
  Error err = processReport(fileName, &source, sales, blockSize, passedOver, second);
  // A report cut or grown while it was read would make books that look
  // complete; it may also be the cause of a CSV error.
  if (source.changedWhileRead()) {
    return Error::failure(visibleName(fileName) + ": the file changed while it was being read");
  }
  return err;
}

namespace {

/// The reader state of one report.
class SalesBuilder {
 public:
  SalesBuilder(SalesList* sales, PassedOverRows* passedOver)
      : sales_(sales), passedOver_(passedOver), saleIndex_(sales, this) {}

  /// Takes `cells` as a data record if the header is known and its four cells
  /// convert; otherwise scans it as a header. Fails only when a transaction
  /// number cannot be made. `line` is the report line where the record
  /// starts.
  Error take(std::span<const std::string_view> cells, std::int64_t line) {
    if (!foundSalesData_) {
      scanHeader(cells);
      return {};
    }
    bool isData = false;
    Row row;
    if (Error err = convertData(cells, &row, &isData)) return err;
    if (isData) {
      saleIndex_.add(row);
      return {};
    }
    ReportColumns before{customerColumn_, periodColumn_, dinColumn_, qtyColumn_};
    if (!scanHeader(cells)) passedOver_->consider(line, cells, before);
    return {};
  }

  /// Done with the report: every data record taken is in the sales list.
  void finish() { saleIndex_.finish(); }

  bool foundSalesData() const { return foundSalesData_; }

 private:
  /// What a data record holds, converted.
  struct Row {
    SaleKey key;
    double qty;
    std::chrono::year_month_day date;
  };
  friend class PrefetchingSaleIndex<Row, SalesBuilder>;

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
    bool complete = hasCustomer && hasPeriod && hasPillID && hasDispensed;
    if (complete) foundSalesData_ = true;
    return complete;
  }

  Error convertData(std::span<const std::string_view> cells, Row* row, bool* isData) {
    *isData = false;
    std::size_t width = cells.size();
    if (dinColumn_ >= width || qtyColumn_ >= width || periodColumn_ >= width ||
        customerColumn_ >= width) {
      return {};
    }
    std::optional<std::int64_t> din = parseDin(cells[dinColumn_]);
    if (!din) return {};
    std::optional<double> qty = parseQuantity(cells[qtyColumn_]);
    if (!qty) return {};
    std::optional<std::chrono::year_month_day> date = parsePeriodDate(cells[periodColumn_]);
    if (!date) return {};
    *isData = true;

    StoreId store = 0;
    if (Error err = storeOf(cells[customerColumn_], &store)) return err;
    auto day = static_cast<SaleDay>(std::chrono::sys_days(*date).time_since_epoch().count());
    *row = Row{SaleKey{store, day, *din}, *qty, *date};
    return {};
  }

  /// The store of a customer cell: its cleaned name's number in the sales
  /// list.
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
      storeDigits_.push_back(std::move(digits));
      StoreId id = sales_->addStore(name);
      found = storeByName_.emplace(std::move(name), id).first;
    }
    storeByCell_.remember(cell, found->second);
    *store = found->second;
    return {};
  }

  /// Merges rows by store, DIN and day: `position` is the sale of the row's
  /// key, or, when `isNew`, where the new sale goes, with the next free
  /// transaction number.
  void mergeOrAdd(const Row& row, std::size_t position, bool isNew) {
    if (!isNew) {
      (*sales_)[position].quantity += row.qty;
      return;
    }
    TransactionNumber base =
        makeInvoiceNumbers(storeDigits_[row.key.store], dayOfYear(row.date), row.key.din);
    sales_->push_back(sale{row.key.store, row.key.day, row.key.din, row.qty, numbers_.issue(base)});
  }

  SalesList* sales_;
  PassedOverRows* passedOver_;
  std::size_t customerColumn_ = 0;
  std::size_t periodColumn_ = 0;
  std::size_t dinColumn_ = 0;
  std::size_t qtyColumn_ = 0;
  bool foundSalesData_ = false;

  std::vector<std::string> storeDigits_;  // convertStringToDigits of each store's name
  std::unordered_map<std::string, StoreId> storeByName_;
  StoreCellCache storeByCell_;
  PrefetchingSaleIndex<Row, SalesBuilder> saleIndex_;
  IssuedNumbers numbers_;
};

/// Reads the records of `reader` into `builder` one after the other.
Error readRecords(CsvReader* reader, SalesBuilder* builder) {
  std::vector<std::string_view> cells;
  for (;;) {
    bool gotRecord = false;
    if (Error err = reader->next(&cells, &gotRecord)) return err;
    if (!gotRecord) return {};
    if (Error err = builder->take(cells, reader->recordLine())) return err;
  }
}

/// Reads the records of `reader` into `builder` as readRecords does, with
/// the reader finding records and cells on `second` while this thread
/// converts and merges the batches found before, in report order. Returns
/// false, having read nothing, when there is no second thread.
bool readRecordsBeside(CsvReader* reader, SalesBuilder* builder, const SecondThread& second,
                       Error* err) {
  if (!second.available()) return false;
  // Enough batches that neither side waits on the other's uneven blocks.
  BatchRing<CsvBatch> batches(8);
  auto findRecords = [&] {
    struct CloseOnExit {
      BatchRing<CsvBatch>* batches;
      ~CloseOnExit() { batches->close(); }
    } closeOnExit{&batches};
    while (CsvBatch* batch = batches.forFilling()) {
      reader->nextBatch(batch);
      const bool last = batch->ended() || batch->error();
      batches.filled();
      if (last) return;
    }
  };
  auto takeRecords = [&] {
    struct StopOnExit {
      BatchRing<CsvBatch>* batches;
      ~StopOnExit() { batches->stop(); }
    } stopOnExit{&batches};
    while (const CsvBatch* batch = batches.forTaking()) {
      for (std::size_t i = 0; i < batch->size(); ++i) {
        if ((*err = builder->take(batch->cells(i), batch->line(i)))) return;
      }
      if ((*err = batch->error())) return;
      batches.taken();
    }
  };
  return second.run(findRecords, takeRecords);
}

}  // namespace

Error processReport(const std::string& fileName, ByteSource* source, SalesList* sales,
                    std::size_t blockSize, PassedOverRows* passedOver, const SecondThread& second) {
  sales->clear();
  PassedOverRows unused;
  if (passedOver == nullptr) passedOver = &unused;
  const std::string label = visibleName(fileName);
  CsvReader reader(label, source, blockSize);
  SalesBuilder builder(sales, passedOver);
  Error err;
  if (!readRecordsBeside(&reader, &builder, second, &err)) err = readRecords(&reader, &builder);
  builder.finish();
  if (err) return err;
  if (!builder.foundSalesData()) {
    return Error::failure(label +
                          ": no header row naming the columns Customer, Period, Pill ID and "
                          "Dispensed");
  }
  return checkQuantitySums(fileName, *sales);
}

}  // namespace rxsplit
