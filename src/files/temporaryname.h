#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rxsplit {

/// A name for the temporary that stands in for the file `base` in `folder`
/// (which ends in a separator, or is empty for the working directory) while
/// it is written: `folder` "." `base` "." and six letters or digits, different
/// on every call within the process `processId` and most likely from any
/// other process's. The leading dot keeps it out of the candidate reports;
/// `base` is cut to 200 bytes so that the name fits any folder that holds
/// the file itself.
std::string temporaryNameBeside(std::string_view folder, std::string_view base,
                                std::uint64_t processId);

}  // namespace rxsplit
