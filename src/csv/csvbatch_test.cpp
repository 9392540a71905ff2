#include "csv/csvbatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "csv/csvreader.h"
#include "process/secondthread.h"
#include "testing/csvrecords.h"

namespace rxsplit {
namespace {

/// The input, handed out `piece` bytes at a time; then the end, or a failed
/// read if `failAtEnd`.
class Source : public ByteSource {
 public:
  Source(std::string_view bytes, std::size_t piece, bool failAtEnd)
      : bytes_(bytes, piece), failAtEnd_(failAtEnd) {}
  Error read(char* data, std::size_t size, std::size_t* got) override {
    if (Error err = bytes_.read(data, size, got)) return err;
    if (*got == 0 && failAtEnd_) return Error::failure("read March.csv: Input/output error");
    return {};
  }

 private:
  StringSource bytes_;
  bool failAtEnd_;
};

struct Input {
  std::string bytes;
  bool failAtEnd = false;
};

// The batches give what next() gives, at every block size.
void checkSameAsNext(const Input& input) {
  SCOPED_TRACE(testing::PrintToString(input.bytes) +
               (input.failAtEnd ? ", then a failed read" : ""));
  for (std::size_t block = 1; block <= 2 * input.bytes.size() + 1; ++block) {
    for (std::size_t piece : {SIZE_MAX, std::size_t{2}}) {
      SCOPED_TRACE("block " + std::to_string(block) + ", piece " + std::to_string(piece));
      Source forNext(input.bytes, piece, input.failAtEnd);
      const CsvRecords expected = readRecords(&forNext, block);
      Source forKept(input.bytes, piece, input.failAtEnd);
      EXPECT_EQ(expected, readBatchesKept(&forKept, block));
      for (std::size_t pool : {1, 2, 3}) {
        SCOPED_TRACE("pool " + std::to_string(pool));
        Source forPool(input.bytes, piece, input.failAtEnd);
        EXPECT_EQ(expected, readBatchesPooled(&forPool, block, pool));
      }
    }
  }
}

TEST(CsvBatch, SameRecordsAsNext) {
  const std::string longCell(40, 'x');
  const Input inputs[] = {
      {""},
      {"a"},
      {"a,b\nc,d\n"},
      {"ab,cd\r\nef,gh\r\nij,kl"},
      {"\n\na,b\n\n\r\nc,d\n\n"},
      {"\"a\"\"b\",\"c\r\nd\",e\n\"\"\"\",\"x\ny\",\"\"\r\nf,g,h\r"},
      {"\xEF\xBB\xBF\"a\",b\n1,2\n"},
      {"\xEF\xBB\xBF"
       "a\n\xEF\xBB\xBF\n"},
      {"\xEF\xBB"
       "a\n"},
      {"a\rb,\r\n\r,c\n"},
      {"Caf\xC3\xA9,\xC3\xA9t\xC3\xA9\n1,2\n"},
      // Records longer than many blocks, one cell over several blocks.
      {"a,b\n" + longCell + ",\"" + longCell + "\"\"" + longCell + "\"\nc,d\n"},
      {"x," + longCell + "\ny,z\n"},
      // Every error, at the start and after records.
      {"a\"b\n"},
      {"a,b\nc,d\"\n"},
      {"\"a\"b\n"},
      {"a,b\nc,\"d\"\rx\n"},
      {"a,b\nc,\"d\ne,f\n"},
      {"a,b\n\"" + longCell + "\n"},
      {"a,b\nc\n"},
      {"a,b\n\ne,f,g"},
      {"a,b\r\n\r\nc,\"d\r\n\",e\r\n"},
      {"\xC3\xA9\xC3\xA9,\"ab"},
      // A failed read, after nothing, after records, within a record.
      {"", true},
      {"a,b\nc,d\n", true},
      {"a,b\nc,", true},
      {"a,b\n\"c\"\",\n", true},
  };
  for (const Input& input : inputs) checkSameAsNext(input);
}

// Random inputs from the bytes that steer the grammar, at random block sizes.
TEST(CsvBatch, SameRecordsAsNextOnRandomInputs) {
  const std::string_view alphabet[] = {"a",    ",",    "\"",   "\r",      "\n",
                                       "\xEF", "\xBB", "\xBF", "\xC3\xA9"};
  std::mt19937 random(17);
  for (int round = 0; round < 3000; ++round) {
    Input input;
    const int tokens = std::uniform_int_distribution<int>(0, 40)(random);
    for (int i = 0; i < tokens; ++i) {
      input.bytes += alphabet[std::uniform_int_distribution<std::size_t>(0, 8)(random)];
    }
    input.failAtEnd = round % 7 == 0;
    const std::size_t block =
        std::uniform_int_distribution<std::size_t>(1, input.bytes.size() + 2)(random);
    const std::size_t pool = std::uniform_int_distribution<std::size_t>(1, 3)(random);
    SCOPED_TRACE(testing::PrintToString(input.bytes) + ", block " + std::to_string(block) +
                 ", pool " + std::to_string(pool) + (input.failAtEnd ? ", failed read" : ""));
    Source forNext(input.bytes, SIZE_MAX, input.failAtEnd);
    const CsvRecords expected = readRecords(&forNext, block);
    Source forKept(input.bytes, SIZE_MAX, input.failAtEnd);
    ASSERT_EQ(expected, readBatchesKept(&forKept, block));
    Source forPool(input.bytes, SIZE_MAX, input.failAtEnd);
    ASSERT_EQ(expected, readBatchesPooled(&forPool, block, pool));
  }
}

// A batch holds the records that end in one block, and its plain cells view
// the block it took, not copies.
TEST(CsvBatch, HoldsTheRecordsOfABlock) {
  StringSource source("ab,cd\nef,\"g\"\"h\"\nij,kl\n");  // blocks of 8: the 2nd record crosses
  CsvReader reader("March.csv", &source, 8);
  CsvBatch batch;
  reader.nextBatch(&batch);
  ASSERT_EQ(1u, batch.size());
  EXPECT_EQ(batch.cells(0)[0].data() + 3, batch.cells(0)[1].data());
  reader.nextBatch(&batch);
  ASSERT_EQ(1u, batch.size());  // ends in the 2nd block, at its last byte
  EXPECT_EQ((std::vector<std::string_view>{"ef", "g\"h"}),
            std::vector<std::string_view>(batch.cells(0).begin(), batch.cells(0).end()));
  EXPECT_EQ(2, batch.line(0));
  reader.nextBatch(&batch);
  ASSERT_EQ(1u, batch.size());
  EXPECT_EQ(batch.cells(0)[0].data() + 3, batch.cells(0)[1].data());
  EXPECT_FALSE(batch.ended());
  reader.nextBatch(&batch);
  EXPECT_EQ(0u, batch.size());
  EXPECT_TRUE(batch.ended());
  EXPECT_FALSE(batch.error());
}

// Batches moved into a growing vector (and moved again as it grows) keep
// their cells: the short copies included, which a string holds in itself.
TEST(CsvBatch, AMovedBatchKeepsItsCells) {
  const Input input{"ab,\"c\"\"d\"\r\n\"e\r\nf\",gh\n" + std::string(30, 'i') + ",\"j\"\"\"\n"};
  for (std::size_t block = 1; block <= input.bytes.size() + 1; ++block) {
    SCOPED_TRACE("block " + std::to_string(block));
    StringSource source(input.bytes);
    CsvReader reader("March.csv", &source, block);
    std::vector<CsvBatch> batches;
    CsvRecords read;
    do {
      CsvBatch batch;
      reader.nextBatch(&batch);
      batches.push_back(std::move(batch));
    } while (!lastBatch(batches.back(), &read));
    for (const CsvBatch& batch : batches) read.take(batch);
    StringSource forNext(input.bytes);
    EXPECT_EQ(readRecords(&forNext, block), read);
  }
}

TEST(CsvBatch, KeepsGivingItsErrorAndItsEnd) {
  StringSource source("a,b\nc\n");
  CsvReader reader("March.csv", &source);
  CsvBatch batch;
  for (int i = 0; i < 2; ++i) {
    reader.nextBatch(&batch);
    EXPECT_EQ(std::size_t(i == 0), batch.size());
    EXPECT_EQ("March.csv: line 2: record has 1 cell, expected 2", batch.error().message());
    EXPECT_FALSE(batch.ended());
  }

  StringSource shortSource("a\n");
  CsvReader shortReader("March.csv", &shortSource);
  shortReader.nextBatch(&batch);
  EXPECT_EQ(1u, batch.size());
  EXPECT_FALSE(batch.ended());  // the end is found by the next read
  for (int i = 0; i < 2; ++i) {
    shortReader.nextBatch(&batch);
    EXPECT_EQ(0u, batch.size());
    EXPECT_TRUE(batch.ended());
    EXPECT_FALSE(batch.error());
  }
}

// With another thread taking the second half of each block as soon as it
// waits, the batches hold what next() gives: the records, their lines and
// the error, also when a cut falls inside quotes or a half breaks the rules.
TEST(CsvBatch, HalvesReadByAnotherThreadGiveWhatNextGives) {
  const SecondThread second;
  if (!second.available()) GTEST_SKIP() << "one core";
  std::string report = "Customer,Period,Pill ID,Dispensed\n";
  for (int i = 0; i < 3000; ++i) {
    report += (i % 5 == 0 ? "\"Main St,\nUnit " : "\"Store ") + std::to_string(i % 40) +
              "\",2020-03-01,0205" + std::to_string(i) + ",\"1,000\"" + (i % 2 ? "\r\n" : "\n");
  }
  const std::string inputs[] = {report, report + "a,b\n", report + "a,\"b\"x,c,d\n",
                                report.substr(0, 40000) + "\"x\"\"" + report.substr(40000)};
  for (const std::string& input : inputs) {
    for (std::size_t block : {std::size_t{97}, std::size_t{4096}, std::size_t{65536}}) {
      SCOPED_TRACE("block " + std::to_string(block) + ", input of " + std::to_string(input.size()) +
                   " bytes");
      StringSource forNext(input);
      const CsvRecords expected = readRecords(&forNext, block);
      StringSource source(input);
      CsvReader reader("March.csv", &source, block);
      std::atomic<bool> done{false};
      CsvRecords read;
      ASSERT_TRUE(second.run([&] { reader.readWaitingHalvesUntil(done); },
                             [&] {
                               CsvBatch batch;
                               do {
                                 reader.nextBatch(&batch);
                                 read.take(batch);
                               } while (!lastBatch(batch, &read));
                               done = true;
                             }));
      EXPECT_EQ(expected, read);
    }
  }
}

}  // namespace
}  // namespace rxsplit
