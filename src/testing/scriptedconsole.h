#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/console.h"
#include "terminal/keydecoder.h"

namespace rxsplit {

/// A Console for tests: keys decoded from the bytes given, frames kept.
/// Typed keys come one per read, pasted ones all in one read. When the keys
/// run out it reports the end of the input, like a terminal that has gone
/// away.
class ScriptedConsole : public Console {
 public:
  /// Stands in the frames where the program was stopped.
  static constexpr std::string_view kStopped = "(stopped)";

  explicit ScriptedConsole(std::string_view typed = {}, std::size_t width = 80) : width_(width) {
    type(typed);
  }

  void type(std::string_view bytes) {
    std::vector<Key> keys;
    decoder_.feed(bytes, &keys);
    for (Key& key : keys) reads_.push_back({{std::move(key)}, std::nullopt});
  }

  void paste(std::string_view bytes) {
    std::vector<Key> keys;
    decoder_.feed(bytes, &keys);
    if (!keys.empty()) reads_.push_back({std::move(keys), std::nullopt});
  }

  /// The window becomes `width` columns wide, as the next read reports.
  void resize(std::size_t width) { reads_.push_back({{Key{KeyKind::kRedraw, {}}}, width}); }

  /// The next read asks the program to stop.
  void askToStop() { reads_.push_back({{Key{KeyKind::kStop, {}}}, std::nullopt}); }

  std::vector<Key> readKeys() override {
    ++readCount_;
    if (reads_.empty()) return {Key{KeyKind::kEndOfInput, {}}};
    Read read = std::move(reads_.front());
    reads_.pop_front();
    if (read.width) width_ = *read.width;
    return read.keys;
  }

  void write(std::string_view frame, Cursor) override { frames_.emplace_back(frame); }
  std::size_t columns() override { return width_; }
  void suspend() override { frames_.emplace_back(kStopped); }

  void setWidth(std::size_t width) { width_ = width; }
  const std::vector<std::string>& frames() const { return frames_; }
  std::size_t reads() const { return readCount_; }

 private:
  struct Read {
    std::vector<Key> keys;
    std::optional<std::size_t> width;  // the window's width from this read on
  };

  std::size_t width_;
  KeyDecoder decoder_;
  std::deque<Read> reads_;
  std::vector<std::string> frames_;
  std::size_t readCount_ = 0;
};

}  // namespace rxsplit
