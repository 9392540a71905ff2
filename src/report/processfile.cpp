#include "report/processfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "files/filesource.h"
#include "perioddate/perioddate.h"
#include "report/cellconversions.h"
#include "report/cleanstring.h"
#include "report/hugepages.h"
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
  // A list grown by doubling is copied again and again into fresh pages;
  // room for one sale per 128 bytes of report, reserved at once, spares
  // most of that. Capacity never used costs address space only.
  constexpr std::size_t kReportBytesPerSale = 128;
  constexpr std::size_t kMaxReservedSales = std::size_t{1} << 22;
  struct stat st {};
  if (::stat(filename.c_str(), &st) == 0 && st.st_size > 0) {
    auto size = static_cast<std::size_t>(st.st_size);
    sales->reserve(std::min(size / kReportBytesPerSale, kMaxReservedSales));
    adviseHugePages(sales->data(), sales->capacity() * sizeof(sale));
  }
  Error err = processReport(filename, &source, sales, blockSize, passedOver);
  // A report cut or grown while it was read would make books that look
  // complete; it may also be the cause of a CSV error.
  if (source.changedWhileRead()) {
    return Error::failure(visibleName(filename) + ": the file changed while it was being read");
  }
  return err;
}

namespace {

/// The reader state of one report.
class SalesBuilder {
 public:
  SalesBuilder(SalesList* sales, PassedOverRows* passedOver)
      : sales_(sales), passedOver_(passedOver) {}

  /// Takes `cells` as a data record if the header is known and its four cells
  /// convert; otherwise scans it as a header. Fails only when a transaction
  /// number cannot be made.
  ///
  /// A data record is merged or added one record later, when the next one
  /// has been read: its slot in the sale index is asked for at once, and a
  /// lookup in a table far larger than the cache then finds it at hand.
  /// finish() settles the last one.
  /// `line` is the report line where the record starts.
  Error take(const std::vector<std::string>& cells, std::int64_t line) {
    if (foundSalesData_) {
      bool isData = false;
      Row row;
      Error err = convertData(cells, &row, &isData);
      if (err || isData) settle();
      if (err) return err;
      if (isData) {
        saleIndex_.prefetch(row.key);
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

  /// Merges or adds the data record still waiting, if any.
  void finish() { settle(); }

  bool foundSalesData() const { return foundSalesData_; }

 private:
  /// Whether the record names all four columns.
  bool scanHeader(const std::vector<std::string>& cells) {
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

  // Equal calendar days have equal yyyy-mm-dd texts and equal day counts.
  struct SaleKey {
    std::uint32_t store;
    std::int32_t day;
    std::int64_t din;
    bool operator==(const SaleKey&) const = default;
  };

  /// What a data record holds, converted.
  struct Row {
    SaleKey key;
    double qty;
    std::chrono::year_month_day date;
  };

  Error convertData(const std::vector<std::string>& cells, Row* row, bool* isData) {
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

    std::uint32_t store = 0;
    if (Error err = storeOf(cells[customerColumn_], &store)) return err;
    auto day = static_cast<std::int32_t>(std::chrono::sys_days(*date).time_since_epoch().count());
    *row = Row{SaleKey{store, day, *din}, *qty, *date};
    return {};
  }

  void settle() {
    if (!pending_) return;
    const Row& row = *pending_;
    std::uint32_t* saleNumber = saleIndex_.findOrAdd(row.key);
    if (*saleNumber != 0) {
      (*sales_)[*saleNumber - 1].quantity += row.qty;
    } else {
      *saleNumber = static_cast<std::uint32_t>(sales_->size() + 1);
      const Store& store = stores_[row.key.store];
      std::string txNum =
          numbers_.issue(invoiceBase(store.digits, dayOfYear(row.date), row.key.din));
      sales_->push_back(
          sale{store.name, periodDateText(row.date), row.key.din, row.qty, "T" + txNum});
    }
    pending_.reset();
  }

  /// The store of a customer cell: its cleaned name's number in order of
  /// first appearance. The cell's text is remembered, so a report's few
  /// distinct customer cells are cleaned and digested once each.
  Error storeOf(const std::string& cell, std::uint32_t* store) {
    if (auto known = storeByCell_.find(std::string_view(cell)); known != storeByCell_.end()) {
      *store = known->second;
      return {};
    }
    std::string name = cleanString(cell);
    auto found = storeByName_.find(name);
    if (found == storeByName_.end()) {
      std::string storeNum;
      if (Error err = convertStringToDigits(name, &storeNum)) return err;
      auto id = static_cast<std::uint32_t>(stores_.size());
      stores_.push_back(Store{name, std::move(storeNum)});
      found = storeByName_.emplace(std::move(name), id).first;
    }
    // Customer cells that differ only in dropped characters are many only in
    // a contrived report; forgetting them keeps the memory bounded.
    if (storeByCell_.size() >= kMaxRememberedCells) storeByCell_.clear();
    storeByCell_.emplace(cell, found->second);
    *store = found->second;
    return {};
  }

  struct Store {
    std::string name;    // the cleaned customer cell
    std::string digits;  // convertStringToDigits of the name, made once
  };

  /// The sale index: key to position in the sales list plus one (0 for an
  /// empty slot), in an open-addressing table (linear probing, at most half
  /// full), so a lookup is one probe into one array, not a walk over nodes.
  class SaleIndex {
   public:
    /// The slot's sale number for `key`; 0 when the key is new, and the
    /// caller then stores the new sale's number there.
    std::uint32_t* findOrAdd(const SaleKey& key) {
      if ((count_ + 1) * 2 > slots_.size()) grow();
      Slot& slot = slots_[slotOf(key)];
      if (slot.sale == 0) {
        slot.key = key;
        ++count_;
      }
      return &slot.sale;
    }

    /// Asks the memory for the slot where a lookup of `key` begins.
    void prefetch(const SaleKey& key) const {
      if (!slots_.empty()) __builtin_prefetch(&slots_[start(key)]);
    }

   private:
    struct Slot {
      SaleKey key;
      std::uint32_t sale;
    };

    std::size_t start(const SaleKey& key) const {
      std::uint64_t h = static_cast<std::uint64_t>(key.din) * 0x9E3779B97F4A7C15u;
      h ^= (static_cast<std::uint64_t>(key.store) << 32 | static_cast<std::uint32_t>(key.day)) *
           0xC2B2AE3D27D4EB4Fu;
      h ^= h >> 29;
      return static_cast<std::size_t>(h * 0x9E3779B97F4A7C15u >> shift_);
    }

    std::size_t slotOf(const SaleKey& key) const {
      std::size_t mask = slots_.size() - 1;
      std::size_t i = start(key);
      while (slots_[i].sale != 0 && !(slots_[i].key == key)) i = (i + 1) & mask;
      return i;
    }

    void grow() {
      std::vector<Slot> old = std::move(slots_);
      std::size_t size = old.empty() ? 1024 : old.size() * 2;
      slots_ = std::vector<Slot>();
      slots_.reserve(size);
      adviseHugePages(slots_.data(), size * sizeof(Slot));
      slots_.resize(size);
      shift_ = 64 - std::countr_zero(size);
      for (const Slot& slot : old) {
        if (slot.sale != 0) slots_[slotOf(slot.key)] = slot;
      }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    int shift_ = 64;
  };

  struct CellHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>()(text);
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

  std::vector<Store> stores_;
  std::unordered_map<std::string, std::uint32_t> storeByName_;
  std::unordered_map<std::string, std::uint32_t, CellHash, std::equal_to<>> storeByCell_;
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
  std::vector<std::string> cells;
  for (;;) {
    bool gotRecord = false;
    if (Error err = reader.next(&cells, &gotRecord)) {
      builder.finish();
      return err;
    }
    if (!gotRecord) break;
    if (Error err = builder.take(cells, reader.recordLine())) return err;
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
