#include "csv/csvscan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/csvrecords.h"

namespace rxsplit {
namespace {

constexpr CsvScanWidth kWidths[] = {CsvScanWidth::Bytes, CsvScanWidth::Sse2, CsvScanWidth::Avx2};

std::string nameOf(CsvScanWidth width) {
  switch (width) {
    case CsvScanWidth::Off:
      return "off";
    case CsvScanWidth::Bytes:
      return "bytes";
    case CsvScanWidth::Sse2:
      return "SSE2";
    case CsvScanWidth::Avx2:
      return "AVX2";
  }
  return "?";
}

struct Places {
  std::vector<std::uint32_t> ends;
  std::vector<std::uint32_t> troubles;
  std::vector<std::uint32_t> doubled;
  bool operator==(const Places&) const = default;
};

Places placesOf(CsvScanWidth width, const std::string& text, std::size_t from, std::size_t to) {
  CsvScanIndex index;
  index.scan(width, text.data(), from, to);
  Places places{{index.ends().begin(), index.ends().end()},
                {index.troubles().begin(), index.troubles().end()},
                {index.doubled().begin(), index.doubled().end()}};
  EXPECT_EQ(CsvScanIndex::kNone, places.ends.back());
  EXPECT_EQ(CsvScanIndex::kNone, places.troubles.back());
  EXPECT_EQ(CsvScanIndex::kNone, places.doubled.back());
  places.ends.pop_back();
  places.troubles.pop_back();
  places.doubled.pop_back();
  return places;
}

TEST(CsvScan, FindsTheEndsAndTroublesOfAPiece) {
  struct Case {
    std::string text;
    Places places;
  };
  const Case cases[] = {
      {"", {}},
      {"a,b\nc,d\n", {{1, 3, 5, 7}, {}, {}}},
      // Commas and line feeds inside quotes end nothing; a line feed there is trouble.
      {"\"a,b\",c\n", {{5, 7}, {}, {}}},
      {"\"a\nb\",c\n", {{5, 7}, {2}, {}}},
      // A doubled quote: the byte after the first quote is no end, and the
      // second quote is named as one of a doubled quote.
      {"\"a\"\"b\"\n", {{6}, {3}, {3}}},
      {"\"\"\"\",\"a\"\"\"\n", {{4, 10}, {2, 8}, {2, 8}}},
      {"a\"\"b\n", {{4}, {1, 3}, {}}},    // a bare quote: the quote after it is no doubled one
      {"a\"b\n", {{}, {1, 3}, {}}},       // a bare quote opens no cell, and what follows is inside
      {"\"a\"x,b\n", {{4, 6}, {3}, {}}},  // text after a closing quote
      // A CRLF end is no trouble; a CR elsewhere, or one that starts a line, is.
      {"a,b\r\nc\r\n", {{1, 4, 7}, {}, {}}},
      {"a\rb\n", {{3}, {2}, {}}},
      {"a\n\r\nb\n", {{1, 3, 5}, {2}, {}}},
      {"\r\n", {{1}, {0}, {}}},
      {"\"a\r\nb\"\n", {{6}, {2, 3}, {}}},
      {"\"a\"\r\n", {{4}, {}, {}}},
      // The last byte a closing quote: what follows is not seen.
      {"a,\"b\"", {{1}, {}, {}}},
  };
  for (const Case& c : cases) {
    for (CsvScanWidth width : kWidths) {
      if (!csvScanAvailable(width)) continue;
      SCOPED_TRACE(testing::PrintToString(c.text) + " " + nameOf(width));
      EXPECT_EQ(c.places, placesOf(width, c.text, 0, c.text.size()));
    }
  }
}

// The wide scans give the byte-at-a-time index wherever the 64-byte steps
// fall: each structural byte is tried at every place of a text longer than
// two steps, with the scan begun and ended at places around a step's edge,
// and the state carried from step to step (a quote open across it).
TEST(CsvScan, EveryWidthGivesTheSameIndex) {
  const std::string bytes[] = {",", "\n", "\r", "\"", "\"\"", "\r\n", "\",", "\xEF"};
  const std::string base =
      "ab,\"c,d\",e\n" + std::string(60, 'x') + ",\"q\"\n" + std::string(70, 'y') + "\r\n\"z\"\n";
  for (const std::string& inserted : bytes) {
    for (std::size_t at = 0; at <= base.size(); ++at) {
      const std::string text = base.substr(0, at) + inserted + base.substr(at);
      for (std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{63}}) {
        for (std::size_t to : {text.size(), text.size() - 1, from + 64, from + 65, from + 128}) {
          if (to > text.size() || to < from) continue;
          const Places expected = placesOf(CsvScanWidth::Bytes, text, from, to);
          for (CsvScanWidth width : kWidths) {
            if (!csvScanAvailable(width) || width == CsvScanWidth::Bytes) continue;
            if (placesOf(width, text, from, to) != expected) {
              ADD_FAILURE() << nameOf(width) << " differs on " << testing::PrintToString(text)
                            << " from " << from << " to " << to;
              return;
            }
          }
        }
      }
    }
  }
}

TEST(CsvScan, SseIsThereOnEveryX86AndTheWidestIsUsable) {
#if defined(__x86_64__) || defined(_M_X64)
  EXPECT_TRUE(csvScanAvailable(CsvScanWidth::Sse2));
#endif
  EXPECT_TRUE(csvScanAvailable(widestCsvScan()));
  EXPECT_NE(CsvScanWidth::Off, widestCsvScan());
}

// The core that cuts records from the scan answers as the table alone does,
// on records of every kind the grammar knows and every fault, with the input
// fed in pieces of every size (records cross pieces at every place, and a
// piece starts inside quotes).
TEST(CsvScan, TheCoreCutsTheRecordsTheTableReads) {
  const std::string inputs[] = {
      "",
      "a,b\nc,d\n",
      "a,b\nc,d",
      "\xEF\xBB\xBF\"a\",b\nc,d\n",
      "a,b\r\nc,\"d\"\r\n\"\",\"\"\n",
      "a,b\n\n\r\nc,d\n\n",
      "a,b\nc,d\n\r\ne,f\n\r\n",
      "a,b\n\"x\ny\",\"p,q\"\nc,d\n",
      "a,b\n\"x\"\"y\",z\n\"\"\"\",\"\"\n",
      "a,b\n\"x\"\"y\"\"\",\"\"\"\"\"\"\r\n\"\"\"\"\"\"\"\"\"\",\"x\"\"\"\n",
      "a,b\nc,\"d\"\"e\"\"\n\"f\"\"\"x,g\n",
      "a,b\nc\"\"d,e\n",
      "a,b,c\n\"\"\"\",x,\"y\"\"z\"\n",
      "a,b\n\"x\r\ny\",z\nc,d\n",
      ",\n,\r\n\r,\r\n",
      "a,b\nc\rd,e\n",
      "a,b\nc,d,e\n",
      "a,b\nc\n",
      "a,b\nc,d\"\n",
      "a,b\n\xC3\xA9\xC3\xA9,\"d\"x\n",
      "a,b\nc,\"d\"\rx\n",
      "a,b\nc,\"d\n",
      "a,b\nc,d\n\"e",
      "a,\"b\"",
      "a\r",
      "a,b\n\r",
  };
  for (const std::string& input : inputs) {
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, input.size() + 1}) {
      SCOPED_TRACE(testing::PrintToString(input) + " in pieces of " + std::to_string(piece));
      const CsvRecords expected = readCore(input, piece, CsvScanWidth::Off);
      for (CsvScanWidth width : kWidths) {
        if (!csvScanAvailable(width)) continue;
        SCOPED_TRACE(nameOf(width));
        EXPECT_EQ(expected, readCore(input, piece, width));
      }
    }
  }
}

// A report's shape at length: pieces of the reader's size hold hundreds of
// records cut from the index, with a quoted line end now and then that the
// table reads.
TEST(CsvScan, TheCoreCutsALongReportAsTheTableReadsIt) {
  std::string report = "Rx Number,Customer,Period,Pill ID,Dispensed\r\n";
  for (int i = 0; i < 5000; ++i) {
    report += std::to_string(1000000 + i) + (i % 7 == 0 ? ",\"Main St, Unit 4\"," : ",Store,") +
              "2020-03-01," + (i % 97 == 0 ? "\"0205\n1296\"," : "02051296,") +
              (i % 11 == 0 ? "\"1,000\"" : "30") + (i % 3 == 0 ? "\r\n" : "\n");
  }
  for (std::size_t piece : {std::size_t{4096}, std::size_t{65536}, report.size()}) {
    const CsvRecords expected = readCore(report, piece, CsvScanWidth::Off);
    ASSERT_EQ(5001u, expected.records.size());
    for (CsvScanWidth width : kWidths) {
      if (!csvScanAvailable(width)) continue;
      SCOPED_TRACE(nameOf(width) + " in pieces of " + std::to_string(piece));
      EXPECT_EQ(expected, readCore(report, piece, width));
    }
  }
}

}  // namespace
}  // namespace rxsplit
