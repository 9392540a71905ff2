#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "error.h"
#include "files/outputtarget.h"

namespace rxsplit {

/// The output files of one run, changed as one: every file is prepared
/// whole before any is changed, then all are put in place in one short step.
///
/// prepare() checks every name and makes each one's hidden temporary (see
/// prepareOutputTarget) before a byte is written; OutputFile::create(name,
/// set) writes into it, and OutputFile::finish() leaves it whole in the
/// folder. putInPlace() then renames each over its file, one after the
/// other, with SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGTSTP held off; a file
/// with other hard links gets the new content copied into it, its space
/// reserved first. Until putInPlace() has succeeded every old file is
/// exactly as it was: after a failure, when the set is destroyed before, or
/// when the process ends by one of those signals while the handler installed
/// around the writing calls removeUnfinishedOutput(), every temporary is
/// gone. When a rename in putInPlace() fails, the files already put in place
/// get their old content back.
///
/// What is not a regular file (a device, a FIFO) is written in place by
/// OutputFile, not through a temporary: it cannot be given back. One set at
/// a time.
class OutputSet {
 public:
  OutputSet() = default;
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  /// Checks each of `names` (relative to the working directory), in order,
  /// as prepareOutputTarget says, and that no two of them lead to one file
  /// ("CentralSales.csv and north-purchases.csv are the same file"). Returns
  /// the first refusal with nothing of the user's changed. Call once.
  Error prepare(const std::vector<std::string>& names);

  /// Puts every prepared file in place, as the class comment says, and
  /// flushes the folders' entries to the disk. Every file must have been
  /// finished by its OutputFile. Returns "rename NAME: REASON" (or the
  /// failure of copying into a file with other links), with every old file
  /// as it was.
  Error putInPlace();

  /// Stops the writing of every file of the set; safe from any thread. For
  /// a run that writes files on two threads: once one fails, the other need
  /// not go on. Each file's next write of its buffer fails with
  /// kStoppedText and removes its temporary; the set is not put in place.
  /// True for the call that stopped the set, false when it was stopped
  /// already: the first failure is the one to tell.
  bool stop() { return !stopped_.exchange(true, std::memory_order_relaxed); }
  bool stopped() const { return stopped_.load(std::memory_order_relaxed); }
  static constexpr const char* kStoppedText = "stopped: another output file failed";

 private:
  friend class OutputFile;
  /// The prepared target of `name`; nullptr when `name` was not prepared.
  OutputTarget* find(const std::string& name);

  std::vector<OutputTarget> targets_;
  std::unordered_map<std::string, std::size_t> byName_;
  std::atomic<bool> stopped_{false};
};

}  // namespace rxsplit
