#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rxsplit {

// The names of the program's temporaries and backups: "." BASE
// ".rxsplit-" eight letters or digits ".tmp", beside the file BASE. The
// marker and the random part make a name no person would give a file, so a
// later run can tell its own leftovers from the operator's files.

/// A name for the temporary that stands in for the file `base` in `folder`
/// (which ends in a separator, or is empty for the working directory) while
/// it is written, or for the old file's backup: `folder` "." BASE
/// ".rxsplit-" RANDOM ".tmp", different on every call within the process
/// `processId` and most likely from any other process's. The leading dot
/// keeps it out of the candidate reports. BASE is `base` as
/// baseInTemporaryName cuts it, so that the name fits any folder that holds
/// the file itself.
std::string temporaryNameBeside(std::string_view folder, std::string_view base,
                                std::uint64_t processId);

/// `base` as the temporaries' names hold it: whole up to 200 bytes; a
/// longer one keeps its first 180 and its last 20 bytes, so that its end
/// (a purchase file's "-purchases.csv") survives the cut.
std::string baseInTemporaryName(std::string_view base);

/// The BASE of `entry` (a name without a folder part) when it is of the
/// temporaries' pattern; nullopt otherwise.
std::optional<std::string_view> baseOfTemporaryName(std::string_view entry);

/// Whether `entry` is of the temporaries' pattern for the file `base`.
bool isTemporaryNameOf(std::string_view entry, std::string_view base);

}  // namespace rxsplit
