#pragma once

#include <string>
#include <string_view>

namespace rxsplit {

// The three text filters work byte by byte: every byte of a multi-byte UTF-8
// sequence (and every invalid byte) is 128 or above, so a non-ASCII character
// is dropped whole. None of them can fail.

/// The store name of a customer cell: keeps ASCII letters, digits and the
/// space (32), then removes spaces at both ends. Spaces inside stay as they
/// are, so "A - B" gives "A  B"; letter case is unchanged.
std::string cleanString(std::string_view str);

/// The store part of a purchase file's name: keeps ASCII letters and digits
/// and turns letters to lower case, so " Main St. #4 " and "Main St 4" both
/// give "mainst4". May be empty.
std::string cleanStringForFilename(std::string_view str);

/// The comparison form of a header cell: keeps ASCII letters only, in lower
/// case ("Pill ID" gives "pillid", "CUSTOMER:" gives "customer").
std::string cleanStringForComparison(std::string_view str);

}  // namespace rxsplit
