#include "report/reportshape.h"

#include <algorithm>

#include "report/cleanstring.h"

namespace rxsplit {

namespace {

/// Whether `line`, split at ";", holds a cell of each of the four column
/// names (in their comparison form, as the header scan takes them).
bool namesColumnsBySemicolons(std::string_view line) {
  if (line.find(';') == std::string_view::npos) return false;
  bool customer = false, period = false, pillId = false, dispensed = false;
  for (;;) {
    const std::size_t end = line.find(';');
    const std::string name = cleanStringForComparison(line.substr(0, end));
    customer = customer || name == "customer";
    period = period || name == "period";
    pillId = pillId || name == "pillid";
    dispensed = dispensed || name == "dispensed";
    if (end == std::string_view::npos) break;
    line.remove_prefix(end + 1);
  }
  return customer && period && pillId && dispensed;
}

}  // namespace

ReportShape shapeOf(std::string_view firstBytes) {
  if (firstBytes.empty()) return ReportShape::kEmpty;
  if (firstBytes.starts_with("PK") || firstBytes.starts_with("\xD0\xCF\x11\xE0")) {
    return ReportShape::kWorkbook;
  }
  if (firstBytes.starts_with("\xFF\xFE") || firstBytes.starts_with("\xFE\xFF")) {
    return ReportShape::kUtf16;
  }
  for (std::size_t end; (end = firstBytes.find('\n')) != std::string_view::npos;
       firstBytes.remove_prefix(end + 1)) {
    if (namesColumnsBySemicolons(firstBytes.substr(0, end))) return ReportShape::kSemicolons;
  }
  return ReportShape::kCsv;
}

std::string shapeRefusal(const std::string& label, ReportShape shape) {
  switch (shape) {
    case ReportShape::kEmpty:
      return label + " is empty: export the report again";
    case ReportShape::kWorkbook:
      return label + " is a workbook, not CSV text: save it as CSV";
    case ReportShape::kUtf16:
      return label + " is UTF-16 text: save it as CSV UTF-8";
    case ReportShape::kSemicolons:
      return label + " has its cells separated by semicolons: save it as CSV with commas";
    case ReportShape::kCsv:
      break;
  }
  return label;
}

std::string folderRefusal(const std::string& label) {
  return label + " is a folder, not a report: choose the report";
}

Error FirstBytesKept::read(char* data, std::size_t size, std::size_t* got) {
  Error err = source_->read(data, size, got);
  if (err) {
    failed_ = true;
    return err;
  }
  if (kept_.size() < kKept) kept_.append(data, std::min(*got, kKept - kept_.size()));
  return {};
}

void FirstBytesKept::keepMore() {
  char block[4096];
  while (!failed_ && kept_.size() < kKept) {
    std::size_t got = 0;
    if (read(block, sizeof block, &got) || got == 0) return;
  }
}

}  // namespace rxsplit
