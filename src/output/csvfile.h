#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "books/outputfile.h"
#include "csv/csvwriter.h"
#include "error.h"

namespace rxsplit {

/// Writes the output file `fileName` in the working directory, replaced
/// whole (see OutputFile) as part of `set` (prepared for it) or, when `set` is
/// nullptr, alone, in the quoted CSV form through OutputFile's buffer: `header`
/// as its first record, then one record for each row number from 0 to
/// `rowCount` - 1, the fields that `fieldsOf(row)` gives (a range of
/// std::string_view that lives until the record is written); then finishes it
/// (OutputFile::finish).
/// Returns the first failure to create, write, flush, close or put the file
/// in place ("open NAME: REASON", "write NAME: REASON", "short write",
/// "close NAME: REASON", "rename NAME: REASON"); after a failed record
/// nothing more is written, and the old file is left exactly as it was.
template <typename FieldsOf>
Error writeCsvFile(const std::string& fileName, OutputSet* set,
                   std::initializer_list<std::string_view> header, std::size_t rowCount,
                   FieldsOf fieldsOf) {
  OutputFile csvfile;
  if (Error err = csvfile.create(fileName, set)) return err;
  CsvWriter writer(csvfile);
  if (Error err = writer.writeRecord(header)) return err;
  for (std::size_t row = 0; row < rowCount; ++row) {
    if (Error err = writer.writeRecord(fieldsOf(row))) return err;
  }
  return csvfile.finish();
}

/// Writes the output file `fileName` as writeCsvFile does, each row's record
/// laid out by `layOut(row, out)` straight at `out`, where `room` bytes are
/// free, returning the end (CsvWriter::writeLaidOutRecord). Fails as
/// writeCsvFile does.
template <typename LayOut>
Error writeLaidOutCsvFile(const std::string& fileName, OutputSet* set,
                          std::initializer_list<std::string_view> header, std::size_t rowCount,
                          std::size_t room, LayOut layOut) {
  OutputFile csvfile;
  if (Error err = csvfile.create(fileName, set)) return err;
  CsvWriter writer(csvfile);
  if (Error err = writer.writeRecord(header)) return err;
  for (std::size_t row = 0; row < rowCount; ++row) {
    if (Error err = writer.writeLaidOutRecord(room, [&](char* out) { return layOut(row, out); })) {
      return err;
    }
  }
  return csvfile.finish();
}

}  // namespace rxsplit
