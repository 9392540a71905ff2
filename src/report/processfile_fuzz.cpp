// Any bytes: the reader must not crash, every record it returns must have
// the first record's number of cells, and reading in one-byte blocks must
// give exactly what reading in large blocks gives. The same bytes then go
// through the whole report reading, whose sales must have distinct keys and
// distinct transaction numbers. Every cell read must convert the same way
// by the fast paths and caches of the conversions as by their rules.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "csv/csvreader.h"
#include "report/cellcache.h"
#include "report/cellconversions.h"
#include "report/processfile.h"
#include "testing/texts.h"

namespace {

struct Outcome {
  std::vector<std::vector<std::string>> records;
  std::string error;
};

Outcome readAll(std::string_view bytes, std::size_t blockSize, std::size_t piece) {
  rxsplit::StringSource source(bytes, piece);
  rxsplit::CsvReader reader("fuzz.csv", &source, blockSize);
  Outcome out;
  std::vector<std::string_view> cells;
  for (;;) {
    bool got = false;
    rxsplit::Error err = reader.next(&cells, &got);
    if (err) {
      out.error = err.message();
      if (out.error.rfind("fuzz.csv: line ", 0) != 0) std::abort();
      return out;
    }
    if (!got) return out;
    if (cells.empty()) std::abort();
    if (!out.records.empty() && cells.size() != out.records.front().size()) std::abort();
    out.records.emplace_back(cells.begin(), cells.end());
  }
}

void checkConversions(const std::vector<std::vector<std::string>>& records) {
  rxsplit::ShortCellCache<std::optional<double>> quantities;
  rxsplit::LastCellCache<std::size_t> last;
  std::vector<std::string_view> cells;
  for (const std::vector<std::string>& record : records) {
    for (const std::string& cell : record) cells.push_back(cell);
  }
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::string_view cell = cells[i];
    if (rxsplit::parseDin(cell) != rxsplit::parseDinDigitByDigit(cell)) std::abort();
    const std::optional<double> quantity = rxsplit::parseQuantity(cell);
    if (const std::optional<double>* known = quantities.find(cell)) {
      if (*known != quantity) std::abort();
    }
    quantities.remember(cell, quantity);
    if (const std::size_t* known = last.find(cell)) {
      if (cells[*known] != cell) std::abort();
    }
    last.remember(cell, i);
    if (cell.size() <= rxsplit::LastCellCache<std::size_t>::kMaxSize &&
        last.find(cell) == nullptr) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Outcome whole = readAll(bytes, rxsplit::CsvReader::kDefaultBlockSize, SIZE_MAX);
  Outcome split = readAll(bytes, 1, 3);
  if (whole.records != split.records || whole.error != split.error) std::abort();
  checkConversions(whole.records);

  rxsplit::StringSource source(bytes);
  rxsplit::SalesList sales;
  if (!rxsplit::processReport("fuzz.csv", &source, &sales)) {
    std::set<std::tuple<std::string, std::string, std::int64_t>> keys;
    std::set<std::string> rxNums;
    for (const rxsplit::sale& s : sales) {
      std::string rxNum = rxsplit::rxNumText(s.rxNum);
      if (!keys.emplace(sales.storeName(s), rxsplit::dayText(s.saleDate), s.din).second)
        std::abort();
      if (!rxNums.insert(rxNum).second || rxNum.size() < 2 || rxNum[0] != 'T') std::abort();
    }
  }
  return 0;
}
