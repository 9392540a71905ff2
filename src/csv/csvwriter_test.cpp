#include "csv/csvwriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "books/outputfile.h"
#include "testing/scratchdir.h"

namespace rxsplit {
namespace {

std::string quoted(const std::vector<std::string_view>& fields) {
  std::string out;
  appendQuotedRecord(fields, &out);
  return out;
}

TEST(QuotedRecordTest, EveryFieldQuotedAndEveryRecordEndedByALineFeed) {
  struct Case {
    std::vector<std::string_view> fields;
    std::string_view text;
  };
  const Case cases[] = {
      {{"din", "filldate", "qty", "rx", "patientname"},
       "\"din\",\"filldate\",\"qty\",\"rx\",\"patientname\"\n"},
      {{"2245678", "2020-04-09", "30.0", "T12", "North 5"},
       "\"2245678\",\"2020-04-09\",\"30.0\",\"T12\",\"North 5\"\n"},
      {{"a"}, "\"a\"\n"},
      {{""}, "\"\"\n"},
      {{"", ""}, "\"\",\"\"\n"},
      {{"a", "", "b"}, "\"a\",\"\",\"b\"\n"},
      {{}, "\n"},
      {{"-1", "+Inf", "NaN"}, "\"-1\",\"+Inf\",\"NaN\"\n"},
      // Separators and quotes inside fields.
      {{"a,b"}, "\"a,b\"\n"},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\"\n"},
      {{"\""}, "\"\"\"\"\n"},
      {{"\"\""}, "\"\"\"\"\"\"\n"},
      {{"two\nlines", "x"}, "\"two\nlines\",\"x\"\n"},
      {{"cr\rinside"}, "\"cr\rinside\"\n"},
      {{"crlf\r\n"}, "\"crlf\r\n\"\n"},
      {{" padded ", "\t"}, "\" padded \",\"\t\"\n"},
      {{std::string_view("nul\0byte", 8)}, std::string_view("\"nul\0byte\"\n", 11)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.fields));
    EXPECT_EQ(c.text, quoted(c.fields));
  }
}

TEST(QuotedRecordTest, ValidUtf8IsKeptAndEachInvalidByteBecomesAReplacementCharacter) {
  const std::string_view fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string_view field;
    std::string expected;  // the field's text between the quotes
  };
  const Case cases[] = {
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},            // U+00E9
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},          // U+20AC
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // U+1F600
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},          // U+FFFD itself
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},          // U+D7FF
      {"\xEF\xBB\xBF"
       "x",
       "\xEF\xBB\xBF"
       "x"},                        // a BOM in a field is a character
      {"\x80", std::string(fffd)},  // stray continuation byte
      {"a\xBF"
       "b",
       "a" + std::string(fffd) + "b"},
      {"\xC0\xAF", std::string(fffd) + std::string(fffd)},  // overlong "/"
      {"\xC1\xBF", std::string(fffd) + std::string(fffd)},
      {"\xE0\x80\xAF", std::string(fffd) + std::string(fffd) + std::string(fffd)},
      {"\xF0\x8F\xBF\xBF",
       std::string(fffd) + std::string(fffd) + std::string(fffd) + std::string(fffd)},
      {"\xED\xA0\x80", std::string(fffd) + std::string(fffd) + std::string(fffd)},  // surrogate
      {"\xF4\x90\x80\x80", std::string(fffd) + std::string(fffd) + std::string(fffd) +
                               std::string(fffd)},  // > U+10FFFF
      {"\xF5\x80", std::string(fffd) + std::string(fffd)},
      {"\xFF", std::string(fffd)},
      {"\xE2\x82", std::string(fffd) + std::string(fffd)},  // cut off at the end
      {"\xE2\x82"
       "a",
       std::string(fffd) + std::string(fffd) + "a"},
      {"\xC3"
       "\"",
       std::string(fffd) + "\"\""},  // cut off by a quote
      {"\xC3\xA9\xA9", "\xC3\xA9" + std::string(fffd)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.field)));
    EXPECT_EQ("\"" + c.expected + "\"\n", quoted({c.field}));
  }
}

// Plain fields are recognised eight bytes at a time: a quote or a byte above
// 0x7F is seen wherever it stands in a field, on either side of a word edge.
TEST(QuotedRecordTest, AQuoteOrHighByteAnywhereInAFieldIsSeen) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Special {
    char byte;
    std::string written;
  };
  const Special specials[] = {{'"', "\"\""}, {'\x80', fffd}, {'\xFF', fffd}, {'\xA2', fffd}};
  for (const Special& special : specials) {
    for (std::size_t length = 1; length <= 20; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string field(length, 'x');
        field[at] = special.byte;
        SCOPED_TRACE(::testing::PrintToString(field));
        const std::string expected = "\"a\",\"" + std::string(at, 'x') + special.written +
                                     std::string(length - at - 1, 'x') + "\"\n";
        EXPECT_EQ(expected, quoted({"a", field}));
      }
    }
  }
}

TEST(PlainFieldTest, NoQuoteAndNoByteAboveAscii) {
  struct Case {
    std::string_view field;
    bool plain;
  };
  const Case cases[] = {
      {"", true},
      {"North 5", true},
      {"a,b", true},
      {"two\nlines", true},
      {std::string_view("nul\0byte", 8), true},
      {"0123456789abcdefghij", true},
      {"\"", false},
      {"say \"hi\"", false},
      {"Caf\xC3\xA9", false},
      {"0123456789abcdefghi\x80", false},
      {"\x7F", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.field));
    EXPECT_EQ(c.plain, isPlainField(c.field));
  }
}

class CsvWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.enter()); }
  ScratchDir scratch_;
};

TEST_F(CsvWriterTest, RecordsCrossBlockEdgesAtEveryPosition) {
  // A field, a doubled quote and a line break each straddle some block edge
  // for one of the buffer sizes.
  const std::vector<std::vector<std::string_view>> records = {
      {"Invoice", "DIN", "Pack Size", "Qty", "Invoice Date"},
      {"T1", "say \"hi\"", "1", "two\nlines", ""},
      {"Caf\xC3\xA9", "\x80"},
      {"2245678", "2020-04-09", "30.0", "T12", "North 5"},  // plain: straight into the buffer
      {"T2", "0123456789abcdefgh"},
  };
  std::string expected;
  for (const auto& r : records) appendQuotedRecord(r, &expected);
  for (std::size_t size = 1; size <= expected.size() + 1; ++size) {
    SCOPED_TRACE("buffer " + std::to_string(size));
    std::vector<std::string> blocks;
    bool finishing = false;
    std::size_t blocksBeforeFinish = 0;
    OutputFile file(size, [&](int fd, const void* data, std::size_t n) {
      blocks.emplace_back(static_cast<const char*>(data), n);
      if (!finishing) blocksBeforeFinish = blocks.size();
      return ::write(fd, data, n);
    });
    ASSERT_FALSE(file.create("out.csv"));
    CsvWriter writer(file);
    for (const auto& r : records) ASSERT_FALSE(writer.writeRecord(r));
    finishing = true;
    ASSERT_FALSE(file.finish());

    // Whole buffers while writing, the rest (never empty) at the finish.
    std::size_t wholeBlocks = (expected.size() - 1) / size;
    EXPECT_EQ(wholeBlocks, blocksBeforeFinish);
    ASSERT_EQ(wholeBlocks + 1, blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(expected.substr(i * size, size), blocks[i]) << "block " << i;
    }
    std::ifstream in("out.csv", std::ios::binary);
    EXPECT_EQ(expected, std::string(std::istreambuf_iterator<char>(in), {}));
  }
}

TEST_F(CsvWriterTest, PlainRecordsAreTheirQuotedFormAcrossBlockEdges) {
  const std::vector<std::vector<std::string_view>> records = {
      {"Invoice", "DIN", "Pack Size", "Qty", "Invoice Date"},
      {"T1", "2245678", "1", "30.0", "2020-04-09"},
      {},
      {"", "a,b", "two\nlines"},
      {"0123456789abcdefghijklmnopqrstuvwxyz"},
  };
  std::string expected;
  for (const auto& r : records) appendQuotedRecord(r, &expected);
  for (std::size_t size = 1; size <= expected.size() + 1; ++size) {
    SCOPED_TRACE("buffer " + std::to_string(size));
    std::vector<std::string> blocks;
    OutputFile file(size, [&](int fd, const void* data, std::size_t n) {
      blocks.emplace_back(static_cast<const char*>(data), n);
      return ::write(fd, data, n);
    });
    ASSERT_FALSE(file.create("out.csv"));
    CsvWriter writer(file);
    for (const auto& r : records) ASSERT_FALSE(writer.writePlainRecord(r));
    ASSERT_FALSE(file.finish());
    ASSERT_EQ((expected.size() - 1) / size + 1, blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(expected.substr(i * size, size), blocks[i]) << "block " << i;
    }
    std::ifstream in("out.csv", std::ios::binary);
    EXPECT_EQ(expected, std::string(std::istreambuf_iterator<char>(in), {}));
  }
}

TEST_F(CsvWriterTest, LaidOutRecordsGiveThePlainWritersBlocks) {
  // Each record with the room its maker asks for: exactly its size, a little
  // more, and far more than some buffers hold.
  struct Record {
    std::vector<std::string_view> fields;
    std::size_t extraRoom;
  };
  const std::vector<Record> records = {
      {{"T1", "2245678", "1", "30.0", "2020-04-09"}, 0},
      {{"T2", "-5", "1", "0.8", "1969-12-31"}, 3},
      {{}, 0},
      {{"", "a,b"}, 40},
      {{"0123456789abcdefghijklmnopqrstuvwxyz"}, 1},
  };
  std::string bytes;  // all records one after the other, as their makers lay them out
  std::vector<std::string> laidOut;
  for (const Record& r : records) {
    laidOut.emplace_back();
    appendQuotedRecord(r.fields, &laidOut.back());
    bytes += laidOut.back();
  }
  for (std::size_t size = 1; size <= bytes.size() + 1; ++size) {
    SCOPED_TRACE("buffer " + std::to_string(size));
    auto blocksOf = [&](const std::string& name, bool layOut) {
      std::vector<std::string> blocks;
      OutputFile file(size, [&](int fd, const void* data, std::size_t n) {
        blocks.emplace_back(static_cast<const char*>(data), n);
        return ::write(fd, data, n);
      });
      EXPECT_FALSE(file.create(name));
      CsvWriter writer(file);
      for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string& text = laidOut[i];
        Error err = layOut
                        ? writer.writeLaidOutRecord(
                              text.size() + records[i].extraRoom,
                              [&](char* out) { return std::copy(text.begin(), text.end(), out); })
                        : writer.writePlainRecord(records[i].fields);
        EXPECT_FALSE(err);
      }
      EXPECT_FALSE(file.finish());
      return blocks;
    };
    const std::vector<std::string> plain = blocksOf("plain.csv", false);
    EXPECT_EQ(plain, blocksOf("laidout.csv", true));
    std::ifstream in("laidout.csv", std::ios::binary);
    EXPECT_EQ(bytes, std::string(std::istreambuf_iterator<char>(in), {}));
  }
}

TEST_F(CsvWriterTest, FailedLaidOutRecordIsReturnedByLaterRecords) {
  OutputFile file(8, [](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  });
  ASSERT_FALSE(file.create("full.csv"));
  CsvWriter writer(file);
  auto put = [](std::string_view text) {
    return [text](char* out) { return std::copy(text.begin(), text.end(), out); };
  };
  ASSERT_FALSE(writer.writeLaidOutRecord(6, put("\"abc\"\n")));  // still buffered
  const std::string message = "write full.csv: No space left on device";
  EXPECT_EQ(message, writer.writeLaidOutRecord(7, put("\"defg\"\n")).message());
  EXPECT_EQ(message, writer.writeLaidOutRecord(4, put("\"h\"\n")).message());
  EXPECT_EQ(message, file.finish().message());
}

TEST_F(CsvWriterTest, FailedRecordWriteIsReturnedByLaterRecords) {
  OutputFile file(8, [](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  });
  ASSERT_FALSE(file.create("full.csv"));
  CsvWriter writer(file);
  ASSERT_FALSE(writer.writeRecord({"abc"}));  // 6 bytes, still buffered
  const std::string message = "write full.csv: No space left on device";
  EXPECT_EQ(message, writer.writeRecord({"defg"}).message());
  EXPECT_EQ(message, writer.writeRecord({"h"}).message());
  EXPECT_EQ(message, file.finish().message());
}

}  // namespace
}  // namespace rxsplit
