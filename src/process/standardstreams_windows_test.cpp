// The standard streams on Windows: bytes as written when redirected, the
// system's local time in the timestamp.

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "process/clock.h"
#include "process/standardstreams.h"
#include "testing/scratchdir.h"

namespace rxsplit {
namespace {

TEST(StandardStreamsWindows, RedirectedOutputTakesLineEndsAsTheyAre) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.enter());
  // Text still buffered has to leave first, or it would end up in out.txt.
  std::fflush(stdout);
  // Keeps a way back to the real standard output, which the later checks report to.
  const int saved = _dup(_fileno(stdout));
  const int file = _open("out.txt", _O_CREAT | _O_TRUNC | _O_WRONLY | _O_BINARY, 0600);
  ASSERT_GE(file, 0);
  _dup2(file, _fileno(stdout));
  _close(file);
  _setmode(_fileno(stdout), _O_TEXT);  // as the C runtime starts a redirected stream

  writeLineEndsAsTheyAre();
  std::fputs("CentralSales.csv has been written\n", stdout);
  // Flushed while the descriptor still leads to the file; later, the line would go to the restored
  // output.
  std::fflush(stdout);

  _dup2(saved, _fileno(stdout));
  _close(saved);
  // Opened in binary so that a "\r\n" would show up as a difference instead of being turned back
  // into "\n".
  std::ifstream in("out.txt", std::ios::binary);
  EXPECT_EQ("CentralSales.csv has been written\n",
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

TEST(StandardStreamsWindows, TimestampIsTheSystemsLocalTime) {
  SYSTEMTIME before{}, after{};
  GetLocalTime(&before);
  const std::string stamp = localTimestamp();
  GetLocalTime(&after);
  auto text = [](const SYSTEMTIME& t) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04u/%02u/%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    return std::string(buffer);
  };
  // Fixed-width fields from year down to second make text order the same as time order, so the
  // stamp must lie between the two readings even if a second passes meanwhile.
  EXPECT_LE(text(before), stamp);
  EXPECT_LE(stamp, text(after));
  // 10 characters of date, a space and 8 of time.
  EXPECT_EQ(19u, stamp.size());
}

}  // namespace
}  // namespace rxsplit
