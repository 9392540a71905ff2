#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "base/bytesink.h"
#include "error.h"

namespace rxsplit {

/// Appends one record in the quoted CSV form to `out`: every field in double
/// quotes (an empty field as ""), a double quote inside a field doubled, line
/// feeds and carriage returns kept inside the quotes, a comma between
/// fields and one line feed after the last. Bytes that are not valid UTF-8
/// are written as U+FFFD, one per byte.
void appendQuotedRecord(std::span<const std::string_view> fields, std::string* out);

/// Whether `field` is plain: no double quote and no byte above 0x7F, so that
/// its quoted form is the field itself between two quotes.
bool isPlainField(std::string_view field);

/// Writes records in the quoted CSV form into a sink that it does not own
/// (an output file); the sink must outlive the writer.
class CsvWriter {
 public:
  explicit CsvWriter(ByteSink& sink) : sink_(sink) {}

  /// Writes one record. Returns the sink's failure (ByteSink::write); the
  /// bytes of the record that did not reach it are lost.
  Error writeRecord(std::span<const std::string_view> fields);
  Error writeRecord(std::initializer_list<std::string_view> fields) {
    return writeRecord(std::span<const std::string_view>(fields.begin(), fields.size()));
  }

  /// Writes one record of fields that are each plain (isPlainField), as
  /// writeRecord would, without looking at their bytes: for fields plain by
  /// the way they were made. Any other field gives a record that is no
  /// quoted CSV.
  Error writePlainRecord(std::span<const std::string_view> fields);

  /// Writes one record that `layOut(char* out)` puts at `out`, where `room`
  /// bytes are free, returning the end of what it put there: for records
  /// laid out in the quoted CSV form by their maker, never looked at here.
  /// The record goes straight into the sink's span when `room` bytes fit
  /// there, else through a buffer of its own, sized once; the sink receives
  /// the same bytes either way. Fails as writeRecord does.
  template <typename LayOut>
  Error writeLaidOutRecord(std::size_t room, LayOut layOut) {
    if (char* at = sink_.room(room)) {
      sink_.added(static_cast<std::size_t>(layOut(at) - at));
      return {};
    }
    if (record_.size() < room) record_.resize(room);
    const char* end = layOut(record_.data());
    return sink_.write(
        std::string_view(record_.data(), static_cast<std::size_t>(end - record_.data())));
  }

 private:
  ByteSink& sink_;
  std::string record_;
};

}  // namespace rxsplit
