#include "csv/findanyof.h"

#include <gtest/gtest.h>

#include <string>

namespace rxsplit {
namespace {

// Every way of scanning gives the byte-at-a-time answer, wherever the stop
// stands against the 8- and 16-byte steps, wherever the scan begins and
// ends, and among bytes that differ from a stop only in the high bit (which
// a careless word test takes for a stop) or follow one (a borrow).
TEST(FindAnyOf, EveryWayFindsTheFirstStop) {
  const std::string fillers[] = {
      std::string(40, 'x'),    std::string(40, '\xAC'),                        // ',' | 0x80
      std::string(40, '\xA2'),                                                 // '"' | 0x80
      std::string(40, '\x8A'),                                                 // '\n' | 0x80
      std::string(40, '\x01'), std::string(40, '\0'),   std::string(40, '-'),  // ',' + 1
      std::string(40, '#'),                                                    // '"' + 1
  };
  for (const std::string& filler : fillers) {
    for (std::size_t stopAt = 0; stopAt <= filler.size(); ++stopAt) {
      for (char stop : {',', '"', '\n', '\r'}) {
        std::string text = filler;
        if (stopAt < text.size()) text[stopAt] = stop;
        if (stopAt + 1 < text.size()) text[stopAt + 1] = ',';  // a later stop never wins
        for (std::size_t from = 0; from <= 17 && from <= text.size(); ++from) {
          for (std::size_t to : {text.size(), text.size() - 1, from + 15, from + 16, from + 17}) {
            if (to < from || to > text.size()) continue;
            SCOPED_TRACE(testing::PrintToString(text) + " from " + std::to_string(from) + " to " +
                         std::to_string(to));
            const std::size_t expected =
                findAnyOfBytewise<',', '"', '\n', '\r'>(text.data(), from, to);
            EXPECT_EQ(expected, (findAnyOfWords<',', '"', '\n', '\r'>(text.data(), from, to)));
            EXPECT_EQ(expected, (findAnyOf<',', '"', '\n', '\r'>(text.data(), from, to)));
            const std::size_t quoted = findAnyOfBytewise<'"', '\n', '\r'>(text.data(), from, to);
            EXPECT_EQ(quoted, (findAnyOfWords<'"', '\n', '\r'>(text.data(), from, to)));
            EXPECT_EQ(quoted, (findAnyOf<'"', '\n', '\r'>(text.data(), from, to)));
          }
        }
      }
    }
  }
}

TEST(FindAnyOf, RuleByTable) {
  struct Case {
    std::string text;
    std::size_t expected;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {",", 0},
      {"abc,def", 3},
      {"0123456789abcdef,", 16},
      {"01234567,", 8},
      {"0123456\"", 7},
      {"\xC3\xA9\xAC\xA2\x8A\x8D\r", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(c.expected,
              (findAnyOfBytewise<',', '"', '\n', '\r'>(c.text.data(), 0, c.text.size())));
    EXPECT_EQ(c.expected, (findAnyOf<',', '"', '\n', '\r'>(c.text.data(), 0, c.text.size())));
  }
}

}  // namespace
}  // namespace rxsplit
