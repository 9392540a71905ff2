#include "report/processfile.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "files/filesource.h"
#include "perioddate/perioddate.h"
#include "report/cellconversions.h"
#include "report/cleanstring.h"
#include "report/flathashtable.h"
#include "report/makeinvoicenumbers.h"
#include "report/quantitysums.h"
#include "text/visibletext.h"

namespace rxsplit {

Error ProcessFile(const std::string& fName, SalesList* sales) {
  PassedOverRows ignored;
  return ProcessFile(fName, sales, &ignored);
}

Error ProcessFile(const std::string& fName, SalesList* sales, PassedOverRows* passedOver) {
  sales->clear();
  *passedOver = PassedOverRows();
  std::string_view name = fName;
  if (std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  std::size_t dot = name.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot);
  if (extension != ".csv") return Error::failure("Unknown error occurred during file processing");

  Error err = processCSV(fName, sales, CsvReader::kDefaultBlockSize, passedOver);
  if (err) sales->clear();
  return err;
}

Error processCSV(const std::string& filename, SalesList* sales, std::size_t blockSize,
                 PassedOverRows* passedOver) {
  sales->clear();
  FileSource source;
  if (Error err = source.open(filename)) return err;
  Error err = processReport(filename, &source, sales, blockSize, passedOver);
  // A report cut or grown while it was read would make books that look
  // complete; it may also be the cause of a CSV error.
  if (source.changedWhileRead()) {
    return Error::failure(visibleName(filename) + ": the file changed while it was being read");
  }
  return err;
}

namespace {

// Equal calendar days have equal yyyy-mm-dd texts and equal day counts, and
// equal store numbers equal cleaned names.
struct SaleKey {
  StoreId store;
  SaleDay day;
  std::int64_t din;
  bool operator==(const SaleKey&) const = default;
};

std::uint64_t hashOf(const SaleKey& key) {
  std::uint64_t h = static_cast<std::uint64_t>(key.din) * 0x9E3779B97F4A7C15ULL;
  return h ^ (static_cast<std::uint64_t>(key.store) << 32 | static_cast<std::uint32_t>(key.day)) *
                 0xC2B2AE3D27D4EB4FULL;
}

/// Which sale of the list holds a key: the sales themselves hold the keys,
/// so an entry is only the sale's position and a tag of its key's hash,
/// eight bytes. That bounds a report to 3 * 2^30 sales, 96 GiB of them.
class SaleIndex {
 public:
  explicit SaleIndex(const SalesList* sales) : sales_(sales) {}

  /// The position of the sale with `key`; when there is none, `position` is
  /// recorded for it. Returns the position and whether it was recorded.
  std::pair<std::size_t, bool> findOrAdd(const SaleKey& key, std::size_t position) {
    return index_.findOrAdd(
        hashOf(key), [&](std::uint32_t at) { return keyOf((*sales_)[at]) == key; },
        static_cast<std::uint32_t>(position));
  }

  /// Asks the memory for the slot where a lookup of `key` begins.
  void prefetch(const SaleKey& key) const { index_.prefetch(hashOf(key)); }

 private:
  static SaleKey keyOf(const sale& s) { return SaleKey{s.store, s.saleDate, s.din}; }

  FlatHashIndex index_;
  const SalesList* sales_;
};

/// The reader state of one report.
class SalesBuilder {
 public:
  SalesBuilder(SalesList* sales, PassedOverRows* passedOver)
      : sales_(sales), passedOver_(passedOver), saleIndex_(sales) {}

  /// Takes `cells` as a data record if the header is known and its four cells
  /// convert; otherwise scans it as a header. Fails only when a transaction
  /// number cannot be made.
  ///
  /// A data record is merged one record late: the slot of its key in the
  /// sale index is asked for at once, and a lookup in a table far larger
  /// than the cache then finds it at hand. finish() merges the last one.
  /// `line` is the report line where the record starts.
  Error take(const std::vector<std::string_view>& cells, std::int64_t line) {
    if (foundSalesData_) {
      bool isData = false;
      Row row;
      if (Error err = convertData(cells, &row, &isData)) return err;
      if (isData) {
        saleIndex_.prefetch(row.key);
        if (pending_) mergeOrAdd(*pending_);
        pending_ = row;
        return {};
      }
      ReportColumns before{customerColumn_, periodColumn_, dinColumn_, qtyColumn_};
      if (!scanHeader(cells)) passedOver_->consider(line, cells, before);
      return {};
    }
    scanHeader(cells);
    return {};
  }

  /// Merges the data record still waiting, if any.
  void finish() {
    if (pending_) mergeOrAdd(*pending_);
    pending_.reset();
  }

  bool foundSalesData() const { return foundSalesData_; }

 private:
  /// Whether the record names all four columns.
  bool scanHeader(const std::vector<std::string_view>& cells) {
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

  /// What a data record holds, converted.
  struct Row {
    SaleKey key;
    double qty;
    std::chrono::year_month_day date;
  };

  Error convertData(const std::vector<std::string_view>& cells, Row* row, bool* isData) {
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

  /// Merges rows by store, DIN and day; gives each new sale the next free
  /// transaction number.
  void mergeOrAdd(const Row& row) {
    auto [position, isNew] = saleIndex_.findOrAdd(row.key, sales_->size());
    if (!isNew) {
      (*sales_)[position].quantity += row.qty;
      return;
    }
    TransactionNumber base =
        invoiceBaseNumber(storeDigits_[row.key.store], dayOfYear(row.date), row.key.din);
    sales_->push_back(sale{row.key.store, row.key.day, row.key.din, row.qty, numbers_.issue(base)});
  }

  /// The store of a customer cell: its cleaned name's number in the sales
  /// list. The cell's text is remembered, so a report's few distinct customer
  /// cells are cleaned and digested once each.
  Error storeOf(std::string_view cell, StoreId* store) {
    if (auto known = storeByCell_.find(cell); known != storeByCell_.end()) {
      *store = known->second;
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
    // Customer cells that differ only in dropped characters are many only in
    // a contrived report; forgetting them keeps the memory bounded.
    if (storeByCell_.size() >= kMaxRememberedCells) storeByCell_.clear();
    storeByCell_.emplace(cell, found->second);
    *store = found->second;
    return {};
  }

  // Looked up once per data record: a hash of eight bytes per step, cheaper
  // than std::hash's for the short texts customer cells are.
  struct CellHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      std::uint64_t h = text.size();
      while (text.size() >= 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data(), 8);
        h = (h ^ word) * 0x9E3779B97F4A7C15ULL;
        h ^= h >> 32;
        text.remove_prefix(8);
      }
      std::uint64_t last = 0;
      for (char c : text) last = last << 8 | static_cast<unsigned char>(c);
      h = (h ^ last) * 0x9E3779B97F4A7C15ULL;
      return static_cast<std::size_t>(h ^ (h >> 32));
    }
  };

  static constexpr std::size_t kMaxRememberedCells = 4096;

  SalesList* sales_;
  PassedOverRows* passedOver_;
  std::size_t customerColumn_ = 0;
  std::size_t periodColumn_ = 0;
  std::size_t dinColumn_ = 0;
  std::size_t qtyColumn_ = 0;
  bool foundSalesData_ = false;

  std::vector<std::string> storeDigits_;  // convertStringToDigits of each store's name
  std::unordered_map<std::string, StoreId> storeByName_;
  std::unordered_map<std::string, StoreId, CellHash, std::equal_to<>> storeByCell_;
  SaleIndex saleIndex_;
  std::optional<Row> pending_;
  IssuedNumbers numbers_;
};

}  // namespace

Error processReport(const std::string& filename, ByteSource* source, SalesList* sales,
                    std::size_t blockSize, PassedOverRows* passedOver) {
  sales->clear();
  PassedOverRows unused;
  if (passedOver == nullptr) passedOver = &unused;
  const std::string label = visibleName(filename);
  CsvReader reader(label, source, blockSize);
  SalesBuilder builder(sales, passedOver);
  std::vector<std::string_view> cells;
  for (;;) {
    bool gotRecord = false;
    Error err = reader.next(&cells, &gotRecord);
    if (!err && gotRecord) err = builder.take(cells, reader.recordLine());
    if (err) {
      builder.finish();
      return err;
    }
    if (!gotRecord) break;
  }
  builder.finish();
  if (!builder.foundSalesData()) {
    return Error::failure(label +
                          ": no header row naming the columns Customer, Period, Pill ID and "
                          "Dispensed");
  }
  return checkQuantitySums(filename, *sales);
}

}  // namespace rxsplit
