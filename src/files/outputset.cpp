#include "files/outputset.h"

#include <utility>

namespace rxsplit {

OutputSet::~OutputSet() {
  for (OutputTarget& target : targets_) discardOutputTarget(&target);
}

Error OutputSet::prepare(const std::vector<std::string>& names) {
  std::unordered_map<std::string, std::size_t> byIdentity;
  targets_.reserve(names.size());
  for (const std::string& name : names) {
    OutputTarget target;
    if (Error err = prepareOutputTarget(name, &target)) return err;
    targets_.push_back(std::move(target));
    const std::size_t index = targets_.size() - 1;
    byName_.emplace(name, index);
    const std::string& identity = targets_.back().identity;
    if (identity.empty()) continue;
    auto [entry, added] = byIdentity.emplace(identity, index);
    if (!added) {
      return Error::failure(targets_[entry->second].name + " and " + name + " are the same file");
    }
  }
  return {};
}

Error OutputSet::putInPlace() {
  for (const OutputTarget& target : targets_) {
    if (!target.whole)
      return Error::failure("rename " + target.name + ": the file is not complete");
  }
  return swapOutputTargets(&targets_);
}

OutputTarget* OutputSet::find(const std::string& name) {
  auto entry = byName_.find(name);
  return entry == byName_.end() ? nullptr : &targets_[entry->second];
}

}  // namespace rxsplit
