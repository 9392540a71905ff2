#include "text/visibletext.h"

#include <gtest/gtest.h>

#include <string>

namespace rxsplit {
namespace {

TEST(VisibleTextTest, ReplacesWhatATerminalWouldActOn) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // Some literals are split because a \x escape takes in every hex digit after it: in "\x9B2J" the
  // 2 would join the escape. The NUL row passes its length, 8, or the string would end at the NUL.
  const Case cases[] = {
      {"March.csv", "March.csv"},
      {"", ""},
      {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.csv", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.csv"},
      {"a\x1b[2Jb.csv", "a^[[2Jb.csv"},
      {"two\nlines\r.csv", "two^Jlines^M.csv"},
      {std::string("nul\0.csv", 8), "nul^@.csv"},
      {"\x07\x08\x1f", "^G^H^_"},
      {"del\x7f.csv", "del^?.csv"},
      {"csi\xC2\x9B"
       "2J.csv",
       "csi\\x9b2J.csv"},
      {"\xC2\x80\xC2\x9F\xC2\xA0", "\\x80\\x9f\xC2\xA0"},
      {"raw\x9B"
       "2J.csv",
       "raw\\x9b2J.csv"},
      {"latin1 caf\xE9.csv", "latin1 caf\\xe9.csv"},
      {"cut \xE2\x96", "cut \\xe2\\x96"},
      {"\xFF\xFE", "\\xff\\xfe"},
      // Bidirectional controls and zero-width characters, each end of each range.
      {"evil\xE2\x80\xAEvsc.csv", "evil\\u{202E}vsc.csv"},
      {"\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F", "\\u{061C}\\u{200E}\\u{200F}"},
      {"\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9", "\\u{202A}\\u{2066}\\u{2069}"},
      {"a\xE2\x80\x8B"
       "b\xE2\x80\x8D"
       "c\xE2\x81\xA0"
       "d\xEF\xBB\xBF",
       "a\\u{200B}b\\u{200D}c\\u{2060}d\\u{FEFF}"},
      // Their neighbours are ordinary characters.
      {"\xD8\x9B\xE2\x80\x8A\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA1\xE2\x81\xA5\xE2\x81\xAA\xEF\xBB"
       "\xBE",
       "\xD8\x9B\xE2\x80\x8A\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA1\xE2\x81\xA5\xE2\x81\xAA\xEF\xBB"
       "\xBE"},
      // Quotes and backslashes are escaped only inside quotes (visibleQuoted).
      {"say \"hi\" \\n", "say \"hi\" \\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(c.shown, visibleText(c.text));
  }
}

TEST(VisibleTextTest, NamesInMessagesAreCutAfterSixtyCharacters) {
  const std::string sixty(60, 'S');
  // 30 one-byte and 31 two-byte characters: 61 characters in 92 bytes. The cut keeps 30 + 2 * 30 =
  // 90 bytes.
  const std::string accents = std::string(30, 'a') + [] {
    std::string e;
    for (int i = 0; i < 31; ++i) e += "\xC3\xA9";
    return e;
  }();
  std::string fifteenFF;
  for (int i = 0; i < 15; ++i) fifteenFF += "\\xff";
  struct Case {
    std::string text;
    std::string name;
    std::string quoted;
  };
  // With 58 x's, "^[" brings the count to 60 and "\xff" would make 64, so it is dropped. With 59
  // x's and a quote, the plain form fits in 60, while the quoted form needs 61 and is cut.
  const Case cases[] = {
      {"March.csv", "March.csv", "\"March.csv\""},
      {"", "", "\"\""},
      {sixty, sixty, "\"" + sixty + "\""},
      {sixty + "T", sixty + "\u2026 (61 characters)", "\"" + sixty + "\u2026\" (61 characters)"},
      {std::string(10000, 'S'), sixty + "\u2026 (10000 characters)",
       "\"" + sixty + "\u2026\" (10000 characters)"},
      // Characters, not bytes, are counted; a stray byte is one character.
      {accents, accents.substr(0, 30 + 2 * 30) + "\u2026 (61 characters)",
       "\"" + accents.substr(0, 30 + 2 * 30) + "\u2026\" (61 characters)"},
      // What is shown is counted, and a stand-in is never cut.
      {std::string(58, 'x') + "\x1b\xff", std::string(58, 'x') + "^[\u2026 (60 characters)",
       "\"" + std::string(58, 'x') + "^[\u2026\" (60 characters)"},
      {std::string(59, 'x') + "\x1b", std::string(59, 'x') + "\u2026 (60 characters)",
       "\"" + std::string(59, 'x') + "\u2026\" (60 characters)"},
      {std::string(20, '\xff'), fifteenFF + "\u2026 (20 characters)",
       "\"" + fifteenFF + "\u2026\" (20 characters)"},
      {std::string(55, 'x') + "\xE2\x80\xAE", std::string(55, 'x') + "\u2026 (56 characters)",
       "\"" + std::string(55, 'x') + "\u2026\" (56 characters)"},
      {std::string(59, 'x') + "\"", std::string(59, 'x') + "\"",
       "\"" + std::string(59, 'x') + "\u2026\" (60 characters)"},
      {"0,5\"), line 99 (Dispensed \"7", "0,5\"), line 99 (Dispensed \"7",
       "\"0,5\\\"), line 99 (Dispensed \\\"7\""},
      {"C:\\new\\Main \"St\"", "C:\\new\\Main \"St\"", "\"C:\\\\new\\\\Main \\\"St\\\"\""},
      {"two\nlines.csv", "two^Jlines.csv", "\"two^Jlines.csv\""},
  };
  for (const Case& c : cases) {
    // Keeps the 10000-character row from flooding the trace.
    SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 80)));
    EXPECT_EQ(c.name, visibleName(c.text));
    EXPECT_EQ(c.quoted, visibleQuoted(c.text));
  }
}

}  // namespace
}  // namespace rxsplit
