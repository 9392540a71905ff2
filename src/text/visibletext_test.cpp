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
  const Case cases[] = {
      {"March.csv", "March.csv"},
      {"", ""},
      {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.csv", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.csv"},
      {"a\x1b[2Jb.csv", "a^[[2Jb.csv"},
      {"two\nlines\r.csv", "two^Jlines^M.csv"},
      {std::string("nul\0.csv", 8), "nul^@.csv"},
      {"\x07\x08\x1f", "^G^H^_"},
      {"del\x7f.csv", "del^?.csv"},
      {"csi\xC2\x9B" "2J.csv", "csi\\x9b2J.csv"},
      {"\xC2\x80\xC2\x9F\xC2\xA0", "\\x80\\x9f\xC2\xA0"},
      {"raw\x9B" "2J.csv", "raw\\x9b2J.csv"},
      {"latin1 caf\xE9.csv", "latin1 caf\\xe9.csv"},
      {"cut \xE2\x96", "cut \\xe2\\x96"},
      {"\xFF\xFE", "\\xff\\xfe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(c.shown, visibleText(c.text));
  }
}

TEST(VisibleTextTest, NamesInMessagesAreCutAfterSixtyCharacters) {
  const std::string sixty(60, 'S');
  const std::string accents = std::string(30, 'a') + [] {
    std::string e;
    for (int i = 0; i < 31; ++i) e += "\xC3\xA9";
    return e;
  }();
  struct Case {
    std::string text;
    std::string name;
    std::string quoted;
  };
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
      {std::string(59, 'x') + "\x1b\xff", std::string(59, 'x') + "^[\u2026 (61 characters)",
       "\"" + std::string(59, 'x') + "^[\u2026\" (61 characters)"},
      {"two\nlines.csv", "two^Jlines.csv", "\"two^Jlines.csv\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 80)));
    EXPECT_EQ(c.name, visibleName(c.text));
    EXPECT_EQ(c.quoted, visibleQuoted(c.text));
  }
}

}  // namespace
}  // namespace rxsplit
