#include "csv/csvreader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rxsplit {
namespace {

using Records = std::vector<std::vector<std::string>>;

struct Outcome {
  Records records;
  std::string error;  // empty: the input reads to its end
};

Outcome readAll(std::string_view input, std::size_t blockSize, std::size_t piece) {
  StringSource source(input, piece);
  CsvReader reader("March.csv", &source, blockSize);
  Outcome out;
  std::vector<std::string_view> cells;
  for (;;) {
    bool got = false;
    Error err = reader.next(&cells, &got);
    if (err) {
      out.error = err.message();
      return out;
    }
    if (!got) return out;
    out.records.emplace_back(cells.begin(), cells.end());
  }
}

struct Case {
  std::string input;
  Records records;
  std::string error = "";
};

// Each input is read whole and also split at every place, through tiny
// blocks and through a source that hands out one byte at a time.
void check(const Case& c) {
  SCOPED_TRACE(testing::PrintToString(c.input));
  const std::size_t sizes[][2] = {
      {CsvReader::kDefaultBlockSize, SIZE_MAX}, {1, SIZE_MAX}, {2, SIZE_MAX}, {3, SIZE_MAX}, {5, 3},
      {CsvReader::kDefaultBlockSize, 1}};
  for (const auto& size : sizes) {
    SCOPED_TRACE("block " + std::to_string(size[0]) + ", piece " + std::to_string(size[1]));
    Outcome out = readAll(c.input, size[0], size[1]);
    EXPECT_EQ(c.records, out.records);
    EXPECT_EQ(c.error, out.error);
  }
}

TEST(CsvReader, Records) {
  const Case cases[] = {
      {"", {}},
      {"a", {{"a"}}},
      {"a\n", {{"a"}}},
      {"a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
      {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},      // last record without a line end
      {"a,b\r\nc,d\r", {{"a", "b"}, {"c", "d"}}},  // a CR last in the file is dropped
      {"a\n\r", {{"a"}}},
      {"\r", {}},
      {"\n\na\n\n\nb\n\n", {{"a"}, {"b"}}},  // empty lines are no records
      {"\r\n\r\na\r\n\r\nb", {{"a"}, {"b"}}},
      {"   \n", {{"   "}}},      // a line of spaces is a record
      {",,\n", {{"", "", ""}}},  // so is a line of commas
      {"a,\n", {{"a", ""}}},     // trailing comma
      {"a,", {{"a", ""}}},
      {"a,\r", {{"a", ""}}},
      {" a , b \n", {{" a ", " b "}}},  // nothing is trimmed
      {"a\tb,c\n", {{"a\tb", "c"}}},
      {"a\rb\n", {{"a\rb"}}},  // a lone CR is cell text
      {"a\r\r\n", {{"a\r"}}},
      {"\rx\n", {{"\rx"}}},
      {"\r,\n", {{"\r", ""}}},
      {"\r\r\n", {{"\r"}}},
      {"#a\n", {{"#a"}}},  // no comment lines
      {"\"a,b\",c\n", {{"a,b", "c"}}},
      {"\"a\"\"b\"\n", {{"a\"b"}}},
      {"\"\"\n", {{""}}},
      {"\"\",\"\"\n", {{"", ""}}},
      {"\"\"\"\"\n", {{"\""}}},
      {"\"\"\"a\"\"\"\n", {{"\"a\""}}},
      {"\"a\nb\",c\nd,e\n", {{"a\nb", "c"}, {"d", "e"}}},
      {"\"a\r\nb\"\n", {{"a\nb"}}},  // CRLF inside quotes reads as LF
      {"\"a\rb\"\n", {{"a\rb"}}},
      {"\"a\r\"\n", {{"a\r"}}},
      {"\"a\r\r\nb\"\n", {{"a\r\nb"}}},
      {"\"\n\n\"\n", {{"\n\n"}}},
      {"\"a\"", {{"a"}}},
      {"\"a\"\r", {{"a"}}},
      {"\"a\",\"b\"\r\n", {{"a", "b"}}},
      {"a,\"b\"", {{"a", "b"}}},
      {"a,\"\"", {{"a", ""}}},
      {std::string("\xFF\x00,\xC3\xA9", 5), {{std::string("\xFF\x00", 2), "\xC3\xA9"}}},
      // A byte-order mark at the very start is skipped; anywhere else it is text.
      {"\xEF\xBB\xBF\"a\",b\n", {{"a", "b"}}},
      {"\xEF\xBB\xBF"
       "a\n",
       {{"a"}}},
      {"\xEF\xBB\xBF", {}},
      {"\xEF\xBB\xBF\n", {}},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "a",
       {{"\xEF\xBB\xBF"
         "a"}}},
      {"\xEF\xBB"
       "a\n",
       {{"\xEF\xBB"
         "a"}}},
      {"\xEF\xBB", {{"\xEF\xBB"}}},
      {"\xEF", {{"\xEF"}}},
      {"\xEF,\n", {{"\xEF", ""}}},
      {"a\n\xEF\xBB\xBF\n", {{"a"}, {"\xEF\xBB\xBF"}}},
  };
  for (const Case& c : cases) check(c);
}

TEST(CsvReader, Errors) {
  const Case cases[] = {
      {"a\"b\n", {}, "March.csv: line 1, column 2: bare \" in unquoted field"},
      {"a\"", {}, "March.csv: line 1, column 2: bare \" in unquoted field"},
      {" \"a\"\n", {}, "March.csv: line 1, column 2: bare \" in unquoted field"},
      {"\r\"\n", {}, "March.csv: line 1, column 2: bare \" in unquoted field"},
      {"a,b\nc,d\"\n", {{"a", "b"}}, "March.csv: line 2, column 4: bare \" in unquoted field"},
      {"a,b\nc,10\" tab\n", {{"a", "b"}}, "March.csv: line 2, column 5: bare \" in unquoted field"},
      // Columns count characters, not bytes; the skipped mark takes none.
      {"Caf\xC3\xA9\"\n", {}, "March.csv: line 1, column 5: bare \" in unquoted field"},
      {"\xEF\xBB\xBF"
       "a\"\n",
       {},
       "March.csv: line 1, column 2: bare \" in unquoted field"},
      {"\xFF\x80\"\n", {}, "March.csv: line 1, column 2: bare \" in unquoted field"},
      {"\x41\x80\"\n", {}, "March.csv: line 1, column 3: bare \" in unquoted field"},
      {"\"a\"b\n", {}, "March.csv: line 1, column 4: text after closing \" in quoted field"},
      {"\"a\" ,b\n", {}, "March.csv: line 1, column 4: text after closing \" in quoted field"},
      {"\"a\"\rb\n", {}, "March.csv: line 1, column 4: text after closing \" in quoted field"},
      {"\"a\"\r\r\n", {}, "March.csv: line 1, column 4: text after closing \" in quoted field"},
      {"\"\"\"\n", {}, "March.csv: line 1, column 1: quoted field not closed at end of file"},
      {"x,\"a\nb\"x\n", {}, "March.csv: line 2, column 3: text after closing \" in quoted field"},
      {"\"a\"\xC3\xA9\n", {}, "March.csv: line 1, column 4: text after closing \" in quoted field"},
      {"\xEF\xBB\xBF\"a\"b",
       {},
       "March.csv: line 1, column 4: text after closing \" in quoted field"},
      {"\"abc", {}, "March.csv: line 1, column 1: quoted field not closed at end of file"},
      {"\"abc\r", {}, "March.csv: line 1, column 1: quoted field not closed at end of file"},
      {"\"", {}, "March.csv: line 1, column 1: quoted field not closed at end of file"},
      {"a,b\nc,\"d\ne,f\n",
       {{"a", "b"}},
       "March.csv: line 2, column 3: quoted field not closed at end of file"},
      {"a,b\nc\n", {{"a", "b"}}, "March.csv: line 2: record has 1 cell, expected 2"},
      {"a\nb,c\n", {{"a"}}, "March.csv: line 2: record has 2 cells, expected 1"},
      {"a,b\n\nc,d\n\ne,f,g",
       {{"a", "b"}, {"c", "d"}},
       "March.csv: line 5: record has 3 cells, expected 2"},
      {"a,b\n\"x\ny\",z,w\n", {{"a", "b"}}, "March.csv: line 2: record has 3 cells, expected 2"},
      {"Report\nCustomer,Period\n",
       {{"Report"}},
       "March.csv: line 2: record has 2 cells, expected 1"},
  };
  for (const Case& c : cases) check(c);
}

// The reader takes cell text many bytes at a time and counts columns only
// for an error: cells and stops on either side of the 8- and 16-byte steps,
// and columns far into a line, behind characters of several bytes, on a
// line that a quoted cell began.
TEST(CsvReader, LongRunsAndLateColumns) {
  const std::string e9 = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
  const Case cases[] = {
      {"0123456789abcde,0123456,01234567\n\"0123456789abcdef\",\"\"\"0123456\",\n",
       {{"0123456789abcde", "0123456", "01234567"}, {"0123456789abcdef", "\"0123456", ""}}},
      {"0123456789abcdef0,\"0123456789abcdef\n0123456789abcdef\"\n",
       {{"0123456789abcdef0", "0123456789abcdef\n0123456789abcdef"}}},
      {"abcdefghijklmnopqrstu\"v\n", {}, "March.csv: line 1, column 22: bare \" in unquoted field"},
      {"x," + e9 + "\"\n", {}, "March.csv: line 1, column 12: bare \" in unquoted field"},
      {"x," + e9 + ",\"abc\nd",
       {},
       "March.csv: line 1, column 13: quoted field not closed at end of file"},
      {"a\n" + e9 + ",0123456789abcdef,\"0123456789abcdef\r\n0123456789abcdef",
       {{"a"}},
       "March.csv: line 2, column 28: quoted field not closed at end of file"},
      {"0123456789abcdef,\"0123456789abcdef\n0123456789\"x\n",
       {},
       "March.csv: line 2, column 12: text after closing \" in quoted field"},
      {"0123456789abcdefg,\"h\"\rx",
       {},
       "March.csv: line 1, column 22: text after closing \" in quoted field"},
      {"\xEF\xBB\xBF" + e9 + "0123456789\"",
       {},
       "March.csv: line 1, column 20: bare \" in unquoted field"},
      {"\xEF\xBB" + e9 + "0123456789\"",
       {},
       "March.csv: line 1, column 21: bare \" in unquoted field"},
  };
  for (const Case& c : cases) check(c);
}

// Every block size from one byte to the whole input puts each byte once at
// the start of a block: the line and column of an error must not depend on
// where the blocks end, nor the records read before it.
TEST(CsvReader, ErrorsAtEveryBlockSize) {
  const Case cases[] = {
      {"0123,\"ab\"\rx\n",
       {},
       "March.csv: line 1, column 10: text after closing \" in quoted field"},
      {"a,b\n,\"c\"x",
       {{"a", "b"}},
       "March.csv: line 2, column 5: text after closing \" in quoted field"},
      {"x,\"a\nbc\"\"d\r\n",
       {},
       "March.csv: line 1, column 3: quoted field not closed at end of file"},
      {"\xC3\xA9\xC3\xA9,\"ab",
       {},
       "March.csv: line 1, column 4: quoted field not closed at end of file"},
      {"ab\n\xC3\xA9x\"", {{"ab"}}, "March.csv: line 2, column 3: bare \" in unquoted field"},
      {"\xEF\xBB\xBF"
       "ab,\xC3\xA9\"",
       {},
       "March.csv: line 1, column 5: bare \" in unquoted field"},
      {"\xEF\xBB"
       "b,\xC3\xA9\"",
       {},
       "March.csv: line 1, column 5: bare \" in unquoted field"},
      {"a,b\r\n\r\nc,\"d\r\n\",e\r\n",
       {{"a", "b"}},
       "March.csv: line 3: record has 3 cells, expected 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    for (std::size_t block = 1; block <= c.input.size(); ++block) {
      SCOPED_TRACE("block " + std::to_string(block));
      Outcome out = readAll(c.input, block, SIZE_MAX);
      EXPECT_EQ(c.records, out.records);
      EXPECT_EQ(c.error, out.error);
    }
  }
}

TEST(CsvReader, KeepsGivingItsErrorAndItsEnd) {
  StringSource source("a,b\nc\n");
  CsvReader reader("March.csv", &source);
  std::vector<std::string_view> cells;
  bool got = false;
  ASSERT_FALSE(reader.next(&cells, &got));
  ASSERT_TRUE(got);
  for (int i = 0; i < 2; ++i) {
    Error err = reader.next(&cells, &got);
    EXPECT_EQ("March.csv: line 2: record has 1 cell, expected 2", err.message());
    EXPECT_FALSE(got);
  }

  StringSource shortSource("a\n");
  CsvReader shortReader("March.csv", &shortSource);
  ASSERT_FALSE(shortReader.next(&cells, &got));
  ASSERT_TRUE(got);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(shortReader.next(&cells, &got));
    EXPECT_FALSE(got);
    EXPECT_TRUE(cells.empty());
  }
}

// Plain cells are handed out as views of the block, so a record's cells sit
// where they stand in the input; a cell with a doubled quote is a copy.
TEST(CsvReader, PlainCellsPointIntoTheBlock) {
  StringSource source("ab,\"cd\",\"e\"\"f\"\n");
  CsvReader reader("March.csv", &source);
  std::vector<std::string_view> cells;
  bool got = false;
  ASSERT_FALSE(reader.next(&cells, &got));
  ASSERT_TRUE(got);
  ASSERT_EQ((std::vector<std::string_view>{"ab", "cd", "e\"f"}), cells);
  EXPECT_EQ(cells[0].data() + 4, cells[1].data());  // past "ab," and the quote
  EXPECT_NE(cells[1].data() + 5, cells[2].data());
}

TEST(CsvReader, LongCellsAcrossBlocks) {
  std::string longCell(100000, 'x');
  std::string quoted = "\"" + std::string(50000, 'y') + "\"\"" + std::string(50000, 'z') + "\"";
  check({longCell + "," + quoted + "\n1,2",
         {{longCell, std::string(50000, 'y') + "\"" + std::string(50000, 'z')}, {"1", "2"}}});
}

class FailingSource : public ByteSource {
 public:
  Error read(char* data, std::size_t size, std::size_t* got) override {
    if (calls_++ == 0) return StringSource("a,b\nc,").read(data, size, got);
    *got = 0;
    return Error::failure("read March.csv: Input/output error");
  }

 private:
  int calls_ = 0;
};

TEST(CsvReader, FailedReadEndsReading) {
  FailingSource source;
  CsvReader reader("March.csv", &source);
  std::vector<std::string_view> cells;
  bool got = false;
  ASSERT_FALSE(reader.next(&cells, &got));
  EXPECT_TRUE(got);
  EXPECT_EQ("read March.csv: Input/output error", reader.next(&cells, &got).message());
  EXPECT_FALSE(got);
}

}  // namespace
}  // namespace rxsplit
