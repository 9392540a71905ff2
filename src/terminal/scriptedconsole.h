#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/console.h"
#include "terminal/keydecoder.h"

namespace rxsplit {

/// A Console for tests: keys decoded from the bytes given, frames kept.
/// When the bytes run out it reports the end of the input, like a terminal
/// that has gone away.
class ScriptedConsole : public Console {
 public:
  explicit ScriptedConsole(std::string_view typed = {}, std::size_t width = 80) : width_(width) {
    type(typed);
  }

  void type(std::string_view bytes) {
    std::vector<Key> keys;
    decoder_.feed(bytes, &keys);
    keys_.insert(keys_.end(), keys.begin(), keys.end());
  }

  Key readKey() override {
    ++reads_;
    if (keys_.empty()) return Key{KeyKind::kEndOfInput, {}};
    Key key = keys_.front();
    keys_.pop_front();
    return key;
  }

  void write(std::string_view frame) override { frames_.emplace_back(frame); }
  std::size_t columns() override { return width_; }

  void setWidth(std::size_t width) { width_ = width; }
  const std::vector<std::string>& frames() const { return frames_; }
  std::size_t reads() const { return reads_; }

 private:
  std::size_t width_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;
  std::vector<std::string> frames_;
  std::size_t reads_ = 0;
};

}  // namespace rxsplit
