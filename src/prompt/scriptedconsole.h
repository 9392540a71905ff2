#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "prompt/console.h"
#include "prompt/keydecoder.h"

namespace rxsplit {

/// A Console for tests: keys decoded from the bytes given, frames kept.
/// Typed keys come one per read, pasted ones all in one read. When the keys
/// run out it reports the end of the input, like a terminal that has gone
/// away.
class ScriptedConsole : public Console {
 public:
  explicit ScriptedConsole(std::string_view typed = {}, std::size_t width = 80) : width_(width) {
    type(typed);
  }

  void type(std::string_view bytes) {
    std::vector<Key> keys;
    decoder_.feed(bytes, &keys);
    for (Key& key : keys) reads_.push_back({std::move(key)});
  }

  void paste(std::string_view bytes) {
    std::vector<Key> keys;
    decoder_.feed(bytes, &keys);
    if (!keys.empty()) reads_.push_back(std::move(keys));
  }

  std::vector<Key> readKeys() override {
    ++readCount_;
    if (reads_.empty()) return {Key{KeyKind::kEndOfInput, {}}};
    std::vector<Key> keys = std::move(reads_.front());
    reads_.pop_front();
    return keys;
  }

  void write(std::string_view frame) override { frames_.emplace_back(frame); }
  std::size_t columns() override { return width_; }

  void setWidth(std::size_t width) { width_ = width; }
  const std::vector<std::string>& frames() const { return frames_; }
  std::size_t reads() const { return readCount_; }

 private:
  std::size_t width_;
  KeyDecoder decoder_;
  std::deque<std::vector<Key>> reads_;
  std::vector<std::string> frames_;
  std::size_t readCount_ = 0;
};

}  // namespace rxsplit
