// Any bytes: a core that cuts records from the scan must answer exactly as
// the table alone does (the same records, lines and fault), with every
// width the processor has, and every width must give the same index. The
// first byte picks the size of the pieces the input is fed in.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "csv/csvscan.h"
#include "testing/csvrecords.h"

namespace {

constexpr rxsplit::CsvScanWidth kWidths[] = {
    rxsplit::CsvScanWidth::Bytes, rxsplit::CsvScanWidth::Sse2, rxsplit::CsvScanWidth::Avx2};

bool sameIndex(const rxsplit::CsvScanIndex& a, const rxsplit::CsvScanIndex& b) {
  const auto ae = a.ends(), be = b.ends(), at = a.troubles(), bt = b.troubles();
  return ae.size() == be.size() && at.size() == bt.size() &&
         std::equal(ae.begin(), ae.end(), be.begin()) &&
         std::equal(at.begin(), at.end(), bt.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] < 128 ? 1 + data[0] : SIZE_MAX;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const rxsplit::CsvRecords expected = rxsplit::readCore(bytes, piece, rxsplit::CsvScanWidth::Off);
  rxsplit::CsvScanIndex byBytes;
  byBytes.scan(rxsplit::CsvScanWidth::Bytes, bytes.data(), 0, bytes.size());
  for (rxsplit::CsvScanWidth width : kWidths) {
    if (!rxsplit::csvScanAvailable(width)) continue;
    if (rxsplit::readCore(bytes, piece, width) != expected) std::abort();
    rxsplit::CsvScanIndex index;
    index.scan(width, bytes.data(), 0, bytes.size());
    if (!sameIndex(index, byBytes)) std::abort();
  }
  return 0;
}
