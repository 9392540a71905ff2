#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "error.h"
#include "files/outputfile.h"

namespace rxsplit {

/// Appends one record in the quoted CSV form to `out`: every field in double
/// quotes (an empty field as ""), a double quote inside a field doubled, line
/// feeds and carriage returns kept inside the quotes, a comma between
/// fields and one line feed after the last. Bytes that are not valid UTF-8
/// are written as U+FFFD, one per byte.
void appendQuotedRecord(std::span<const std::string_view> fields, std::string* out);

/// Writes records in the quoted CSV form to an output file that it does not
/// own; the file must outlive the writer.
class CsvWriter {
 public:
  explicit CsvWriter(OutputFile& file) : file_(file) {}

  /// Writes one record. Returns the file's failure (OutputFile::write); the
  /// part of the record that did not reach the file is lost.
  Error writeRecord(std::span<const std::string_view> fields);
  Error writeRecord(std::initializer_list<std::string_view> fields) {
    return writeRecord(std::span<const std::string_view>(fields.begin(), fields.size()));
  }

 private:
  OutputFile& file_;
  std::string record_;
};

}  // namespace rxsplit
