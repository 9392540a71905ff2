#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace rxsplit {

// Plain file access for tests, by names relative to the working directory
// (see ScratchDir::enter).

/// The whole content of the file `name`; empty when it cannot be read.
std::string readFile(const std::filesystem::path& name);

/// Makes the file `name` hold exactly `content`.
void writeFile(const std::filesystem::path& name, const std::string& content);

/// The names of the entries in `folder`, sorted.
std::set<std::string> entries(const std::filesystem::path& folder = ".");

}  // namespace rxsplit
