#include "csv/csvwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/bytesink.h"

namespace rxsplit {
namespace {

// Starts from an empty string because appendQuotedRecord adds to what is already there.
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
  // A record without fields is a lone line feed, while one empty field gives two quotes and a line
  // feed, so the two stay distinct. The NUL case passes its lengths, 8 and 11, because a view made
  // from the bare literal would end at the NUL.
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
  // After a byte that starts no valid sequence, decoding resumes at the very next byte. So E2 82
  // followed by "a" gives two replacement characters and keeps the "a". Literals are split before
  // an "a" or "b" that would otherwise be read as part of the hex escape.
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
  // 0xA2 is the quote, 0x22, with its high bit set: a word test that ignored that bit would count
  // it as a quote. None of the three high bytes is valid UTF-8 alone, so each becomes one U+FFFD.
  const Special specials[] = {{'"', "\"\""}, {'\x80', fffd}, {'\xFF', fffd}, {'\xA2', fffd}};
  for (const Special& special : specials) {
    for (std::size_t length = 1; length <= 20; ++length) {
      // The text before the field, "a" in quotes, a comma and a quote, takes 5 bytes. So at = 2 is
      // the last byte of the first word and at = 3 the first of the second. The record has length
      // + 7 bytes: length 1 fills exactly one word, and length 20 leaves 3 bytes for the bytewise
      // tail.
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

// A sink as an output file is one: a span of `size` bytes that goes to
// `blocks` whole when it is full and more bytes follow, the rest at
// finish(); a sink that fails does so at its first block, and keeps that
// failure.
class BlockSink final : public ByteSink {
 public:
  explicit BlockSink(std::size_t size, bool fails = false) : buffer_(size), fails_(fails) {
    setFree(buffer_.data(), buffer_.data() + size);
  }

  Error write(std::string_view bytes) override {
    if (failure_) return failure_;
    while (!bytes.empty()) {
      if (used() == buffer_.size()) {
        if (Error err = flush()) return err;
      }
      const std::size_t n = std::min(bytes.size(), buffer_.size() - used());
      std::memcpy(next(), bytes.data(), n);
      added(n);
      bytes.remove_prefix(n);
    }
    return {};
  }
  Error finish() { return used() == 0 ? failure_ : flush(); }

  std::vector<std::string> blocks;

 private:
  std::size_t used() const { return static_cast<std::size_t>(next() - buffer_.data()); }
  Error flush() {
    if (failure_) return failure_;
    if (fails_) {
      failure_ = Error::failure("write full.csv: No space left on device");
      setFree(next(), next());
      return failure_;
    }
    blocks.emplace_back(buffer_.data(), used());
    setFree(buffer_.data(), buffer_.data() + buffer_.size());
    return {};
  }

  std::vector<char> buffer_;
  bool fails_;
  Error failure_;
};

std::string joined(const std::vector<std::string>& blocks) {
  std::string all;
  for (const std::string& block : blocks) all += block;
  return all;
}

TEST(CsvWriterTest, RecordsCrossBlockEdgesAtEveryPosition) {
  // A field, a doubled quote and a line break each straddle some block edge
  // for one of the buffer sizes.
  const std::vector<std::vector<std::string_view>> records = {
      {"Invoice", "DIN", "Pack Size", "Qty", "Invoice Date"},
      {"T1", "say \"hi\"", "1", "two\nlines", ""},
      {"Caf\xC3\xA9", "\x80"},
      {"2245678", "2020-04-09", "30.0", "T12", "North 5"},  // plain: straight into the span
      {"T2", "0123456789abcdefgh"},
  };
  std::string expected;
  for (const auto& r : records) appendQuotedRecord(r, &expected);
  for (std::size_t size = 1; size <= expected.size() + 1; ++size) {
    SCOPED_TRACE("buffer " + std::to_string(size));
    BlockSink sink(size);
    CsvWriter writer(sink);
    for (const auto& r : records) ASSERT_FALSE(writer.writeRecord(r));
    // Whole blocks while writing, the rest (never empty) at the finish.
    const std::size_t wholeBlocks = (expected.size() - 1) / size;
    EXPECT_EQ(wholeBlocks, sink.blocks.size());
    ASSERT_FALSE(sink.finish());
    ASSERT_EQ(wholeBlocks + 1, sink.blocks.size());
    for (std::size_t i = 0; i < sink.blocks.size(); ++i) {
      EXPECT_EQ(expected.substr(i * size, size), sink.blocks[i]) << "block " << i;
    }
  }
}

TEST(CsvWriterTest, PlainRecordsAreTheirQuotedFormAcrossBlockEdges) {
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
    BlockSink sink(size);
    CsvWriter writer(sink);
    for (const auto& r : records) ASSERT_FALSE(writer.writePlainRecord(r));
    ASSERT_FALSE(sink.finish());
    ASSERT_EQ((expected.size() - 1) / size + 1, sink.blocks.size());
    for (std::size_t i = 0; i < sink.blocks.size(); ++i) {
      EXPECT_EQ(expected.substr(i * size, size), sink.blocks[i]) << "block " << i;
    }
  }
}

TEST(CsvWriterTest, LaidOutRecordsGiveThePlainWritersBlocks) {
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
      {{"T3", "7"}, 2},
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
    auto blocksOf = [&](bool layOut) {
      BlockSink sink(size);
      CsvWriter writer(sink);
      for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string& text = laidOut[i];
        Error err = layOut
                        ? writer.writeLaidOutRecord(
                              text.size() + records[i].extraRoom,
                              [&](char* out) { return std::copy(text.begin(), text.end(), out); })
                        : writer.writePlainRecord(records[i].fields);
        EXPECT_FALSE(err);
      }
      EXPECT_FALSE(sink.finish());
      return sink.blocks;
    };
    const std::vector<std::string> plain = blocksOf(false);
    EXPECT_EQ(plain, blocksOf(true));
    EXPECT_EQ(bytes, joined(plain));
  }
}

TEST(CsvWriterTest, FailedLaidOutRecordIsReturnedByLaterRecords) {
  BlockSink sink(8, true);
  CsvWriter writer(sink);
  auto put = [](std::string_view text) {
    return [text](char* out) { return std::copy(text.begin(), text.end(), out); };
  };
  ASSERT_FALSE(writer.writeLaidOutRecord(6, put("\"abc\"\n")));  // still in the span
  const std::string message = "write full.csv: No space left on device";
  EXPECT_EQ(message, writer.writeLaidOutRecord(7, put("\"defg\"\n")).message());
  EXPECT_EQ(message, writer.writeLaidOutRecord(4, put("\"h\"\n")).message());
  EXPECT_EQ(message, sink.finish().message());
}

TEST(CsvWriterTest, FailedRecordWriteIsReturnedByLaterRecords) {
  BlockSink sink(8, true);
  CsvWriter writer(sink);
  ASSERT_FALSE(writer.writeRecord({"abc"}));  // 6 bytes, still in the span
  const std::string message = "write full.csv: No space left on device";
  EXPECT_EQ(message, writer.writeRecord({"defg"}).message());
  EXPECT_EQ(message, writer.writeRecord({"h"}).message());
  EXPECT_EQ(message, sink.finish().message());
}

}  // namespace
}  // namespace rxsplit
