#include "terminal/keydecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rxsplit {
namespace {

Key ch(std::string text) { return Key{KeyKind::kCharacter, std::move(text)}; }
Key k(KeyKind kind) { return Key{kind, {}}; }

const Key kEnter = k(KeyKind::kEnter);
const Key kBackspace = k(KeyKind::kBackspace);
const Key kUp = k(KeyKind::kUp);
const Key kDown = k(KeyKind::kDown);
const Key kRight = k(KeyKind::kRight);
const Key kLeft = k(KeyKind::kLeft);
const Key kCtrlC = k(KeyKind::kInterrupt);
const Key kCtrlD = k(KeyKind::kEndOfInput);
const Key kOther = k(KeyKind::kOther);
const Key kReplacement = ch("\xEF\xBF\xBD");

struct Case {
  std::string bytes;
  std::vector<Key> keys;
};

const Case kCases[] = {
    {"y", {ch("y")}},
    {"Yes 1/", {ch("Y"), ch("e"), ch("s"), ch(" "), ch("1"), ch("/")}},
    {"\r", {kEnter}},
    {"\n", {kEnter}},
    {"\x7f", {kBackspace}},
    {"\x08", {kBackspace}},
    {"\x03", {kCtrlC}},
    {"\x04", {kCtrlD}},
    {"\t\x01\x1a\x1c", {kOther, kOther, kOther, kOther}},
    // Arrows in both forms terminals use.
    {"\x1b[A\x1b[B\x1b[C\x1b[D", {kUp, kDown, kRight, kLeft}},
    {"\x1bOA\x1bOB\x1bOC\x1bOD", {kUp, kDown, kRight, kLeft}},
    // Unknown sequences vanish whole: Delete, Home, F1, F5, Ctrl-Up, SGR and
    // X10 mouse reports (the latter with data bytes that look like text).
    {"a\x1b[3~b", {ch("a"), kOther, ch("b")}},
    {"\x1b[H\x1b[1~\x1bOH", {kOther, kOther, kOther}},
    {"\x1bOP\x1b[15~", {kOther, kOther}},
    {"\x1b[1;5A", {kOther}},
    {"\x1b[<0;12;5M\x1b[<0;12;5m", {kOther, kOther}},
    {"\x1b[M abx", {kOther, ch("x")}},
    {"\x1b[200~", {kOther}},
    // A lone ESC, or ESC before something that starts no sequence, is dropped.
    {"\x1by", {ch("y")}},
    {"\x1b\x1b[A", {kUp}},
    // A control byte breaks into a sequence: it still counts.
    {"\x1b[1\x03", {kCtrlC}},
    {"\x1b\r", {kEnter}},
    // UTF-8: one key per character, whatever its length.
    {"\xC3\xA9", {ch("\xC3\xA9")}},
    {"\xE2\x82\xAC\xF0\x9F\x98\x80", {ch("\xE2\x82\xAC"), ch("\xF0\x9F\x98\x80")}},
    {"\xE6\x97\xA5y", {ch("\xE6\x97\xA5"), ch("y")}},
    // C1 controls are control keys, not text.
    {"\xC2\x9B"
     "2J",
     {kOther, ch("2"), ch("J")}},
    // Malformed UTF-8 becomes U+FFFD, never silently nothing: "\xE9y" must
    // not read as the answer "y".
    {"\xE9y", {kReplacement, ch("y")}},
    {"\x80", {kReplacement}},
    {"\xFF", {kReplacement}},
    {"\xC0\xAF", {kReplacement, kReplacement}},
    {"\xED\xA0\x80", {kReplacement, kReplacement, kReplacement}},
    {"\xC3\r", {kReplacement, kEnter}},
};

std::vector<Key> decodeInPieces(const std::string& bytes, std::size_t pieceSize) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (std::size_t pos = 0; pos < bytes.size(); pos += pieceSize) {
    decoder.feed(std::string_view(bytes).substr(pos, pieceSize), &keys);
  }
  return keys;
}

TEST(KeyDecoderTest, DecodesAKeyTableInOneBurst) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(c.keys, decodeInPieces(c.bytes, c.bytes.size()));
  }
}

TEST(KeyDecoderTest, DecodesAKeyTableByteByByte) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(c.keys, decodeInPieces(c.bytes, 1));
  }
}

TEST(KeyDecoderTest, DecodesAKeyTableAtEverySplitPoint) {
  for (const Case& c : kCases) {
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      SCOPED_TRACE(testing::PrintToString(c.bytes) + " split at " + std::to_string(split));
      KeyDecoder decoder;
      std::vector<Key> keys;
      decoder.feed(std::string_view(c.bytes).substr(0, split), &keys);
      decoder.feed(std::string_view(c.bytes).substr(split), &keys);
      EXPECT_EQ(c.keys, keys);
    }
  }
}

TEST(KeyDecoderTest, ASplitSequenceWaitsForItsEnd) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.feed("x\x1b", &keys);
  EXPECT_EQ(std::vector<Key>{ch("x")}, keys);
  decoder.feed("[", &keys);
  EXPECT_EQ(std::vector<Key>{ch("x")}, keys);
  decoder.feed("Dy", &keys);
  EXPECT_EQ((std::vector<Key>{ch("x"), kLeft, ch("y")}), keys);

  keys.clear();
  decoder.feed("\xE2\x96", &keys);
  EXPECT_TRUE(keys.empty());
  decoder.feed("\x88", &keys);
  EXPECT_EQ(std::vector<Key>{ch("\xE2\x96\x88")}, keys);
}

TEST(KeyDecoderTest, ABurstOfKeysIsEveryKeyInTurn) {
  std::vector<Key> keys;
  KeyDecoder().feed("ab\x1b[Dx\x7f\r", &keys);
  EXPECT_EQ((std::vector<Key>{ch("a"), ch("b"), kLeft, ch("x"), kBackspace, kEnter}), keys);
}

}  // namespace
}  // namespace rxsplit
