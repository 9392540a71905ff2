#pragma once

#include <cstddef>
#include <string_view>

#include "error.h"

namespace rxsplit {

/// Where a writer's bytes go: a span of free memory that the writer fills
/// in place, and write() for the bytes that do not fit there. The sink
/// owns the span and moves it on; the writer only asks for room and says
/// how much it used.
class ByteSink {
 public:
  /// Where `size` more bytes can be put straight into the span, to be added
  /// with added(size); nullptr when the span is shorter than that (a failed
  /// sink has none): the bytes then go through write().
  char* room(std::size_t size) const {
    return static_cast<std::size_t>(end_ - next_) < size ? nullptr : next_;
  }
  /// Adds the `size` bytes put at room(size).
  void added(std::size_t size) { next_ += size; }

  /// Adds `bytes` after everything added before, moving the span on as it
  /// fills. Returns the sink's failure; the bytes it did not take are lost.
  virtual Error write(std::string_view bytes) = 0;

 protected:
  ByteSink() = default;
  ~ByteSink() = default;
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;

  /// The free span is [next, end).
  void setFree(char* next, char* end) {
    next_ = next;
    end_ = end;
  }
  char* next() const { return next_; }

 private:
  char* next_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace rxsplit
