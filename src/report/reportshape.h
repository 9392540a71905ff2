#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/bytesource.h"
#include "error.h"

namespace rxsplit {

/// What a file chosen as the report plainly is, told by its first bytes,
/// when that is no comma-separated text.
enum class ReportShape {
  kCsv,         // nothing plain: the reader's own fault stands
  kEmpty,       // no byte at all
  kWorkbook,    // a spreadsheet's own file: a zip (Excel, LibreOffice) or an old .xls
  kUtf16,       // text with a UTF-16 byte-order mark
  kSemicolons,  // a line whose cells, split at ";", name the four columns
};

/// The shape of a file whose first bytes are `firstBytes` (all of them for
/// a short file). A line is looked at for semicolons only when it is whole
/// in `firstBytes`.
ReportShape shapeOf(std::string_view firstBytes);

/// The refusal for a report `label` (as visibleName shows it) of `shape`,
/// other than kCsv: what the file is and what to do.
///   "March.csv is empty: export the report again"
///   "March.csv is a workbook, not CSV text: save it as CSV"
///   "March.csv is UTF-16 text: save it as CSV UTF-8"
///   "March.csv has its cells separated by semicolons: save it as CSV with commas"
std::string shapeRefusal(const std::string& label, ReportShape shape);

/// The refusal for a report `label` that is a folder:
///   "March.csv is a folder, not a report: choose the report"
std::string folderRefusal(const std::string& label);

/// Passes on the bytes of another source and keeps the first kKept of them,
/// for shapeOf once the report has been refused.
class FirstBytesKept : public ByteSource {
 public:
  static constexpr std::size_t kKept = std::size_t{64} * 1024;
  explicit FirstBytesKept(ByteSource* source) : source_(source) {}
  Error read(char* data, std::size_t size, std::size_t* got) override;

  /// Reads on from the source until kKept bytes are kept, the source ends
  /// or a read fails: for a report refused before its reader got that far.
  void keepMore();
  /// The bytes kept so far.
  std::string_view kept() const { return kept_; }
  /// Whether a read of the source failed: what was kept then says nothing.
  bool failed() const { return failed_; }

 private:
  ByteSource* source_;
  std::string kept_;
  bool failed_ = false;
};

}  // namespace rxsplit
