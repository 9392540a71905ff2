// Any bytes: reading them in batches must give exactly the records, lines
// and error that reading them one record at a time gives, whether every
// batch is kept to the end or two are handed round. The first byte picks
// the block size, so records cross blocks at every place.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/bytesource.h"
#include "testing/csvrecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t blockSize = 1 + data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  rxsplit::StringSource forNext(bytes);
  const rxsplit::CsvRecords expected = rxsplit::readRecords(&forNext, blockSize);
  rxsplit::StringSource forKept(bytes);
  if (rxsplit::readBatchesKept(&forKept, blockSize) != expected) std::abort();
  rxsplit::StringSource forPool(bytes);
  if (rxsplit::readBatchesPooled(&forPool, blockSize, 2) != expected) std::abort();
  return 0;
}
