#include "output/makecsv.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

#include "csv/csvwriter.h"
#include "files/outputfile.h"

namespace rxsplit {

Error MakeCSV(const SalesList& sales) {
  OutputFile csvfile;
  if (Error err = csvfile.create(kCentralSalesName)) return err;
  CsvWriter writer(csvfile);
  if (Error err = writer.writeRecord({"din", "filldate", "qty", "rx", "patientname"})) return err;
  for (const sale& s : sales) {
    std::string din = dinText(s.din);
    std::string qty = quantityText(s.quantity);
    if (Error err = writer.writeRecord({din, s.saleDate, qty, s.rxNum, s.storeName})) return err;
  }
  return csvfile.finish();
}

std::string dinText(std::int64_t din) {
  char text[std::numeric_limits<std::int64_t>::digits10 + 2];
  auto result = std::to_chars(std::begin(text), std::end(text), din);
  return std::string(text, result.ptr);
}

std::string quantityText(double quantity) {
  if (std::isnan(quantity)) return "NaN";
  if (std::isinf(quantity)) return quantity > 0 ? "+Inf" : "-Inf";
  // The largest double has 309 integer digits; sign, point and one decimal
  // make up the rest.
  char text[std::numeric_limits<double>::max_exponent10 + 8];
  // to_chars rounds the exact binary value, ties to even, and keeps the sign
  // of a negative value that rounds to zero.
  auto result = std::to_chars(std::begin(text), std::end(text), quantity,
                              std::chars_format::fixed, 1);
  return std::string(text, result.ptr);
}

}  // namespace rxsplit
