#include "report/reportshape.h"

#include <gtest/gtest.h>

#include <string>

namespace rxsplit {
namespace {

TEST(ReportShapeTest, FirstBytesTellWhatTheFileIs) {
  struct Case {
    std::string bytes;
    ReportShape shape;
  };
  const Case cases[] = {
      {"", ReportShape::kEmpty},
      {std::string("PK\x03\x04\x14\x00\x06\x00", 8), ReportShape::kWorkbook},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), ReportShape::kWorkbook},
      {std::string("\xFF\xFE"
                   "C\0u\0",
                   6),
       ReportShape::kUtf16},
      {std::string("\xFE\xFF\0C\0u", 6), ReportShape::kUtf16},
      {"Rx Number;Customer;Period;Drug Name;Pill ID;Dispensed\n", ReportShape::kSemicolons},
      {"Title\n\"Customer\";\"Period\";\"Pill ID\";\"Dispensed\"\r\nnorth;1;2;3\n",
       ReportShape::kSemicolons},
      // A line cut short by the bytes kept is not looked at.
      {"Customer;Period;Pill ID;Dispensed", ReportShape::kCsv},
      {"Customer;Period;Pill ID\n", ReportShape::kCsv},
      {"Customer,Period,Pill ID,Dispensed\nnorth;x,1,2,3\n", ReportShape::kCsv},
      {"Rx Number,Customer\n", ReportShape::kCsv},
      {"P,K\n", ReportShape::kCsv},
      {"\n", ReportShape::kCsv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(c.shape, shapeOf(c.bytes));
  }
}

TEST(ReportShapeTest, RefusalsSayWhatTheFileIsAndWhatToDo) {
  EXPECT_EQ("March.csv is empty: export the report again",
            shapeRefusal("March.csv", ReportShape::kEmpty));
  EXPECT_EQ("March.csv is a workbook, not CSV text: save it as CSV",
            shapeRefusal("March.csv", ReportShape::kWorkbook));
  EXPECT_EQ("March.csv is UTF-16 text: save it as CSV UTF-8",
            shapeRefusal("March.csv", ReportShape::kUtf16));
  EXPECT_EQ("March.csv has its cells separated by semicolons: save it as CSV with commas",
            shapeRefusal("March.csv", ReportShape::kSemicolons));
  EXPECT_EQ("x.csv is a folder, not a report: choose the report", folderRefusal("x.csv"));
}

TEST(ReportShapeTest, FirstBytesKeptAreThoseReadUpToTheLimit) {
  const std::string bytes(FirstBytesKept::kKept + 100, 'a');
  StringSource source(bytes, 1000);
  FirstBytesKept kept(&source);
  char buffer[4096];
  std::string passed;
  for (;;) {
    std::size_t got = 0;
    ASSERT_FALSE(kept.read(buffer, sizeof buffer, &got));
    if (got == 0) break;
    passed.append(buffer, got);
  }
  EXPECT_EQ(bytes, passed);
  EXPECT_EQ(bytes.substr(0, FirstBytesKept::kKept), kept.kept());
  EXPECT_FALSE(kept.failed());
}

TEST(ReportShapeTest, AFailedReadIsPassedOnAndNoted) {
  class Failing : public ByteSource {
   public:
    Error read(char*, std::size_t, std::size_t*) override {
      return Error::failure("read March.csv: Input/output error");
    }
  } failing;
  FirstBytesKept kept(&failing);
  char buffer[16];
  std::size_t got = 0;
  EXPECT_EQ("read March.csv: Input/output error", kept.read(buffer, sizeof buffer, &got).message());
  EXPECT_TRUE(kept.failed());
  EXPECT_EQ("", kept.kept());
}

}  // namespace
}  // namespace rxsplit
