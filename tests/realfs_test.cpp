// The books on real file systems (ext4, exFAT, FAT) on loop devices: a run
// is stopped from outside just before one of its calls that change the disk,
// by a kill or by a power cut (the disk's bytes taken while the process is
// frozen); the disk is attached again under another device number; then the
// next run, with a report it cannot read, must leave every output file all
// old or all new, nothing lost and nothing left over, and say only what is
// true; and the run after it works as ever.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "filesystemimage.h"
#include "stopatcall.h"
#include "terminal_run.h"
#include "testing/scratchdir.h"

#ifndef STOPATCALL_LIBRARY
#error "STOPATCALL_LIBRARY must name the library that stops rxsplit at a chosen call"
#endif

namespace rxsplit::e2e {
namespace {

namespace fs = std::filesystem;

/// The folder of the books on each image (the root of ext4 holds lost+found).
constexpr const char* kBooks = "books";
constexpr const char* kReport = "March.csv";
/// A purchase file of a store that has left the report: no run touches it.
constexpr const char* kClosedStore = "closed-purchases.csv";
const std::string kUnreadableReport = "this is no report\n";
const std::string kEarlierRunGivenBack =
    "an earlier run stopped while putting its files in place; its files were given back their old "
    "content";

/// A report of `stores` stores with two sales each.
std::string storesReport(int stores) {
  std::string report = "Customer,Period,Pill ID,Dispensed\n";
  for (int store = 0; store < stores; ++store) {
    for (const char* day : {"2020-03-02", "2020-03-05"}) {
      report += "Store " + std::to_string(store) + "," + day + ",2245678,2\n";
    }
  }
  return report;
}

std::vector<std::string> hiddenEntries(const std::string& folder) {
  std::vector<std::string> hidden;
  for (const std::string& name : listingOf(folder)) {
    if (name.front() == '.') hidden.push_back(name);
  }
  std::sort(hidden.begin(), hidden.end());
  return hidden;
}

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

/// writeWhole, then the file and its folder on the disk: a report put there
/// for the next run must outlive the power cut that run may meet.
void writeDurably(const std::string& path, const std::string& bytes) {
  writeWhole(path, bytes);
  for (const std::string& name : {path, fs::path(path).parent_path().string()}) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) throw std::runtime_error("cannot sync " + name);
    ::close(fd);
  }
}

/// The regular files of `folder` but the report and hidden ones, with their contents.
Files outputsIn(const std::string& folder) {
  Files files;
  for (const std::string& name : listingOf(folder)) {
    if (name.front() == '.' || name == kReport) continue;
    if (fs::is_regular_file(folder + "/" + name)) files[name] = readWhole(folder + "/" + name);
  }
  return files;
}

/// The output files before a run (last month's) and after it, for a set of `stores` stores.
/// The last store is new: it has no file yet.
struct Books {
  std::string report;
  Files old;
  Files now;
};

const Books& booksOf(int stores) {
  static std::map<int, Books> made;
  auto found = made.find(stores);
  if (found != made.end()) return found->second;
  Books books;
  books.report = storesReport(stores);
  ScratchDir dir;
  dir.write(kReport, books.report);
  {
    TerminalRun run(dir.path());
    EXPECT_TRUE(run.waitForRawMode() && run.waitForLine(confirmLine(kReport))) << run.describe();
    run.type("y\r");
    EXPECT_TRUE(run.waitExit().exitedWith(0)) << run.describe();
  }
  const Files written = outputsIn(dir.path());
  EXPECT_EQ(static_cast<std::size_t>(stores + 1), written.size());
  const std::string newStore =
      "store" + std::to_string(stores - 1) + "-purchases.csv";  // as the program names it
  EXPECT_EQ(1U, written.count(newStore));
  for (const auto& [name, content] : written) {
    if (name != newStore) books.old[name] = "last month's " + name + "\n";
  }
  books.old[kClosedStore] = "a store that has left the report\n";
  books.now = merged(written, {{kClosedStore, books.old[kClosedStore]}});
  return made.emplace(stores, std::move(books)).first->second;
}

/// For failure messages: the output names by what they hold, old, new or neither.
std::string describeSet(const Files& files, const Books& books) {
  std::map<std::string, std::vector<std::string>> byState;
  std::map<std::string, int> names;
  for (const Files* set : {&files, &books.old, &books.now}) {
    for (const auto& [name, content] : *set) ++names[name];
  }
  for (const auto& [name, count] : names) {
    auto found = files.find(name);
    auto old = books.old.find(name);
    auto now = books.now.find(name);
    if (found == files.end()) {
      byState["missing"].push_back(name);
    } else if (old != books.old.end() && found->second == old->second) {
      byState["old"].push_back(name);
    } else if (now != books.now.end() && found->second == now->second) {
      byState["new"].push_back(name);
    } else {
      byState["neither old nor new"].push_back(name);
    }
  }
  std::string text;
  for (const auto& [state, list] : byState) {
    text += "  " + state + " (" + std::to_string(list.size()) + "):";
    for (std::size_t i = 0; i < list.size() && i < 8; ++i) text += " " + list[i];
    if (list.size() > 8) text += " ...";
    text += "\n";
  }
  return text;
}

/// While it lives, the environment of the rxsplit runs started: stopatcall
/// loaded, logging to `log`, and stopping before call `at` (0: never) by
/// `how`. A sanitized rxsplit is told that a library comes before its runtime.
class Preloaded {
 public:
  Preloaded(const std::string& log, int at, const char* how) {
    ::setenv("LD_PRELOAD", STOPATCALL_LIBRARY, 1);
    ::setenv("STOPATCALL_LOG", log.c_str(), 1);
    ::setenv("STOPATCALL_AT", std::to_string(at).c_str(), 1);
    ::setenv("STOPATCALL_HOW", how, 1);
    if (::getenv("ASAN_OPTIONS") == nullptr) {
      ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
      setAsanOptions_ = true;
    }
  }
  ~Preloaded() {
    for (const char* name : {"LD_PRELOAD", "STOPATCALL_LOG", "STOPATCALL_AT", "STOPATCALL_HOW"}) {
      ::unsetenv(name);
    }
    if (setAsanOptions_) ::unsetenv("ASAN_OPTIONS");
  }
  Preloaded(const Preloaded&) = delete;
  Preloaded& operator=(const Preloaded&) = delete;

 private:
  bool setAsanOptions_ = false;
};

/// rxsplit started in `folder`, with March.csv chosen from its list.
std::unique_ptr<TerminalRun> startRun(const std::string& folder) {
  const std::vector<std::string> items = candidatesIn(folder);
  auto run = std::make_unique<TerminalRun>(folder);
  if (items.size() == 1) {
    EXPECT_TRUE(run->waitForRawMode() && run->waitForLine(confirmLine(kReport))) << run->describe();
    run->type("y\r");
  } else {
    EXPECT_TRUE(choose(*run, items, kReport));
  }
  return run;
}

/// The messages of the lines on standard error, stamps checked and taken off.
std::vector<std::string> messagesOf(const std::string& errors) {
  std::vector<std::string> messages;
  std::istringstream lines(errors);
  std::string line;
  while (std::getline(lines, line)) {
    std::optional<std::string> message = fatalMessage(line + "\n");
    messages.push_back(message ? *message : "(no time stamp) " + line);
  }
  return messages;
}

/// One counted call of a run, from stopatcall's log.
struct Step {
  int number = 0;
  std::string call;
  std::string path;
};

std::vector<Step> stepsIn(const std::string& log) {
  std::vector<Step> steps;
  std::istringstream lines(readWhole(log));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    Step step;
    fields >> step.number >> step.call;
    std::getline(fields >> std::ws, step.path);
    steps.push_back(step);
  }
  return steps;
}

/// The file name a step acts on, without its folders (a descriptor's full path included).
std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

enum class Cut { kKill, kPowerCut };

/// The steps a run is stopped before.
enum class Steps {
  kBeforeTheSwap,  ///< every step before the first that touches the journal
  kTheSwap,        ///< every step from the journal's first on
  kLandmarks,      ///< the journal's steps and the first, middle and last rename
  kHalfAndAll,     ///< the middle rename (a mixed set) and the step after the last (all placed)
};

struct Trial {
  FileSystemKind kind;
  int stores;
  Cut cut;
  Steps steps;
  /// The next run is stopped too, at each of its steps in turn.
  bool stopTheRecoveryToo = false;
};

class RealFileSystem {
 public:
  explicit RealFileSystem(const Trial& trial)
      : trial_(trial), books_(booksOf(trial.stores)), work_(workFolder()) {
    name_ = nameOf(trial.kind) + "-" + std::to_string(trial.stores);
    base_ = work_ + "/" + name_ + "-base.img";
  }

  /// Makes the image that holds last month's files and this month's report.
  void makeBase() {
    makeImage(base_, trial_.kind, 16);
    LoopDevice device(base_);
    MountedImage mounted(device, trial_.kind, work_ + "/" + name_ + "-base");
    const std::string books = mounted.folder() + "/" + kBooks;
    fs::create_directory(books);
    writeWhole(books + "/" + kReport, books_.report);
    for (const auto& [name, content] : books_.old) writeWhole(books + "/" + name, content);
    mounted.unmount();
  }

  /// The steps of a whole run on this file system, which must write this month's files.
  void stepsOfAWholeRun(std::vector<Step>* steps) {
    const std::string image = work_ + "/" + name_ + "-whole.img";
    const std::string log = work_ + "/" + name_ + "-whole.log";
    fs::remove(log);
    copyImage(base_, image);
    LoopDevice device(image);
    MountedImage mounted(device, trial_.kind, work_ + "/" + name_ + "-whole");
    const std::string books = mounted.folder() + "/" + kBooks;
    std::unique_ptr<TerminalRun> run;
    {
      Preloaded preloaded(log, 0, "exit");
      run = startRun(books);
    }
    ASSERT_TRUE(run->waitExit().exitedWith(0)) << "a whole run failed\n" << run->describe();
    ASSERT_EQ(books_.now, outputsIn(books)) << describeSet(outputsIn(books), books_);
    ASSERT_EQ(std::vector<std::string>{}, hiddenEntries(books));
    *steps = stepsIn(log);
    mounted.unmount();
    device.detach();
    fs::remove(image);
  }

  /// The steps to stop before.
  std::vector<int> chosen(const std::vector<Step>& steps) const {
    std::vector<int> numbers;
    std::vector<int> renames;
    bool swapping = false;
    for (const Step& step : steps) {
      const bool journal = baseName(step.path) == ".rxsplit.journal";
      swapping = swapping || journal;
      if (step.call.rfind("rename", 0) == 0) renames.push_back(step.number);
      if ((trial_.steps == Steps::kBeforeTheSwap && !swapping) ||
          (trial_.steps == Steps::kTheSwap && swapping) ||
          (trial_.steps == Steps::kLandmarks && journal)) {
        numbers.push_back(step.number);
      }
    }
    if (!renames.empty() && trial_.steps == Steps::kLandmarks) {
      numbers.insert(numbers.end(), {renames.front(), renames[renames.size() / 2], renames.back(),
                                     renames.back() + 1, steps.back().number});
    }
    if (!renames.empty() && trial_.steps == Steps::kHalfAndAll) {
      numbers.insert(numbers.end(), {renames[renames.size() / 2], renames.back() + 1});
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    while (!numbers.empty() && numbers.back() > static_cast<int>(steps.size())) numbers.pop_back();
    return numbers;
  }

  /// An image attached and mounted, the books folder on it.
  struct Disk {
    std::string image;
    std::unique_ptr<LoopDevice> device;
    std::unique_ptr<MountedImage> mounted;
    dev_t folderDevice = 0;  // the books folder's st_dev
    std::string checked;     // what the file system check said when it came back
    std::string books() const { return mounted->folder() + "/" + kBooks; }
  };

  std::string imageOf(int generation) const {
    return work_ + "/" + name_ + "-" + std::to_string(generation) + ".img";
  }

  Disk attach(const std::string& image, int generation) {
    Disk disk;
    disk.image = image;
    disk.device = std::make_unique<LoopDevice>(image);
    usedNumbers_.insert(disk.device->number());
    disk.mounted = std::make_unique<MountedImage>(
        *disk.device, trial_.kind, work_ + "/" + name_ + "-" + std::to_string(generation));
    struct stat st {};
    EXPECT_EQ(0, ::stat(disk.books().c_str(), &st));
    disk.folderDevice = st.st_dev;
    return disk;
  }

  /// What a run stopped from outside did.
  struct Stopped {
    bool reached = false;  ///< it was stopped; false: it ended before that step
    std::vector<Step> steps;
    std::vector<std::string> lines;  ///< on its screen
    std::string errors;
    std::string describe;
  };

  /// Runs rxsplit in `disk`'s books until it is about to take step `at`,
  /// then ends it as the trial says. For a power cut, what reached the disk
  /// by then is copied to the image of `generation` + 1 while the process is
  /// frozen.
  Stopped stopRun(const Disk& disk, int at, int generation) {
    Stopped stopped;
    const std::string log = work_ + "/" + name_ + "-" + std::to_string(generation) + ".log";
    fs::remove(log);
    std::unique_ptr<TerminalRun> run;
    {
      Preloaded preloaded(log, at, trial_.cut == Cut::kKill ? "exit" : "stop");
      run = startRun(disk.books());
    }
    if (trial_.cut == Cut::kPowerCut) {
      stopped.reached = run->waitForStopped(true);  // false: it ended first
      if (stopped.reached) {
        copyImage(disk.image, imageOf(generation + 1));
        run->sendSignal(SIGKILL);
        EXPECT_TRUE(run->waitExit().endedBySignal(SIGKILL)) << run->describe();
      }
    } else {
      const ExitStatus status = run->waitExit();
      stopped.reached = status.exitedWith(kStoppedStatus);
    }
    stopped.steps = stepsIn(log);
    stopped.lines = run->screen().lines();
    stopped.errors = run->errors();
    stopped.describe = run->describe();
    return stopped;
  }

  /// The disk of a stopped run as it comes back: a copy of what reached it
  /// (power cut) or the image itself (kill), on a loop device it has not had
  /// before in this case (attached while the last is still there), checked
  /// and repaired after a power cut, and mounted again.
  Disk bringBack(Disk disk, int generation) {
    const std::string image = trial_.cut == Cut::kPowerCut ? imageOf(generation) : disk.image;
    if (trial_.cut == Cut::kKill) disk.mounted->unmount();
    // A number the disk had before (the first, freed meanwhile) is passed
    // over: those held stay attached until the disk has another.
    std::vector<std::unique_ptr<LoopDevice>> passedOver;
    auto device = std::make_unique<LoopDevice>(image);
    while (usedNumbers_.count(device->number()) != 0 && passedOver.size() < 4) {
      passedOver.push_back(std::move(device));
      device = std::make_unique<LoopDevice>(image);
    }
    EXPECT_EQ(0U, usedNumbers_.count(device->number())) << device->path() << " again";
    usedNumbers_.insert(device->number());
    disk.mounted.reset();
    disk.device.reset();
    passedOver.clear();
    Disk back;
    if (trial_.cut == Cut::kPowerCut) back.checked = repairFileSystem(*device, trial_.kind);
    back.image = image;
    back.device = std::move(device);
    back.mounted = std::make_unique<MountedImage>(
        *back.device, trial_.kind, work_ + "/" + name_ + "-" + std::to_string(generation));
    struct stat st {};
    EXPECT_EQ(0, ::stat(back.books().c_str(), &st));
    back.folderDevice = st.st_dev;
    EXPECT_NE(disk.folderDevice, back.folderDevice);
    return back;
  }

  /// Stops a run before step `at` (`call`, as in a whole run), brings the
  /// disk back under another device number and checks what the next runs
  /// leave and say. With `recoveryAt`, the next run is stopped too, before
  /// its own step `recoveryAt`, and the disk brought back once more; false
  /// when that run ended before that step.
  bool stopAndRecover(int at, const std::string& call, int recoveryAt = 0) {
    usedNumbers_.clear();
    fs::remove(imageOf(0));
    copyImage(base_, imageOf(0));
    Disk disk = attach(imageOf(0), 0);
    Stopped cut = stopRun(disk, at, 0);
    if (::testing::Test::HasFatalFailure()) return false;
    EXPECT_TRUE(cut.reached) << cut.describe;
    EXPECT_EQ(static_cast<std::size_t>(at), cut.steps.size()) << "the run took other steps";
    if (!cut.steps.empty()) {
      EXPECT_EQ(call, cut.steps.back().call) << "the run took other steps";
    }
    const bool saidWritten =
        std::find(cut.lines.begin(), cut.lines.end(), kCentralWritten) != cut.lines.end();
    disk = bringBack(std::move(disk), 1);
    if (::testing::Test::HasFatalFailure()) return false;
    std::optional<::testing::ScopedTrace> checked;
    checked.emplace(__FILE__, __LINE__, "the file system check said: " + disk.checked);

    // A run whose report cannot be read puts the folder right first.
    writeDurably(disk.books() + "/" + kReport, kUnreadableReport);
    const std::vector<std::string> plain = {noHeaderMessage(kReport)};
    const std::vector<std::string> givenBack = {kEarlierRunGivenBack, noHeaderMessage(kReport)};
    bool saidGivenBack = false;
    if (recoveryAt > 0) {
      Stopped recovery = stopRun(disk, recoveryAt, 1);
      if (::testing::Test::HasFatalFailure()) return false;
      if (!recovery.reached) {
        // It ended by itself: there was nothing more to stop.
        disk.mounted->unmount();
        return false;
      }
      saidGivenBack = messagesOf(recovery.errors) == std::vector<std::string>{kEarlierRunGivenBack};
      const std::string before = disk.checked;
      disk = bringBack(std::move(disk), 2);
      if (::testing::Test::HasFatalFailure()) return false;
      checked.reset();
      checked.emplace(__FILE__, __LINE__,
                      "the file system checks said: " + before + "\nand: " + disk.checked);
    }
    std::unique_ptr<TerminalRun> run = startRun(disk.books());
    EXPECT_TRUE(run->waitExit().exitedWith(1)) << run->describe();
    const std::vector<std::string> messages = messagesOf(run->errors());
    EXPECT_TRUE(messages == plain || messages == givenBack) << run->errors();
    saidGivenBack = saidGivenBack || messages == givenBack;
    const Files outputs = outputsIn(disk.books());
    const bool old = outputs == books_.old;
    const bool now = outputs == books_.now;
    EXPECT_TRUE(old || now) << "a set neither all old nor all new:\n"
                            << describeSet(outputs, books_);
    if (saidGivenBack) {
      EXPECT_TRUE(old) << "a run said every file had its old content back:\n"
                       << describeSet(outputs, books_);
    }
    if (saidWritten) {
      EXPECT_TRUE(now) << "the stopped run had said \"" << kCentralWritten << "\":\n"
                       << describeSet(outputs, books_);
    }
    EXPECT_EQ(std::vector<std::string>{}, hiddenEntries(disk.books()));

    // And the folder serves the next month as ever.
    writeWhole(disk.books() + "/" + kReport, books_.report);
    run = startRun(disk.books());
    EXPECT_TRUE(run->waitExit().exitedWith(0)) << run->describe();
    EXPECT_EQ("", run->errors());
    EXPECT_EQ(books_.now, outputsIn(disk.books())) << describeSet(outputsIn(disk.books()), books_);
    EXPECT_EQ(std::vector<std::string>{}, hiddenEntries(disk.books()));
    run.reset();
    disk.mounted->unmount();
    return true;
  }

  void run() {
    makeBase();
    std::vector<Step> steps;
    stepsOfAWholeRun(&steps);
    if (::testing::Test::HasFatalFailure()) return;
    const std::vector<int> numbers = chosen(steps);
    ASSERT_FALSE(numbers.empty());
    for (int at : numbers) {
      const Step& step = steps[static_cast<std::size_t>(at - 1)];
      SCOPED_TRACE("stopped before step " + std::to_string(at) + " of " +
                   std::to_string(steps.size()) + ": " + step.call + " " + baseName(step.path));
      if (!trial_.stopTheRecoveryToo) {
        stopAndRecover(at, step.call);
        if (::testing::Test::HasFatalFailure()) return;
        continue;
      }
      for (int recoveryAt = 1; recoveryAt < 100; ++recoveryAt) {
        SCOPED_TRACE("the next run stopped before its step " + std::to_string(recoveryAt));
        const bool reached = stopAndRecover(at, step.call, recoveryAt);
        if (::testing::Test::HasFatalFailure() || !reached) break;
      }
      if (::testing::Test::HasFatalFailure()) return;
    }
    for (int generation = 0; generation < 3; ++generation) fs::remove(imageOf(generation));
    fs::remove(base_);
  }

 private:
  Trial trial_;
  const Books& books_;
  std::string work_;
  std::string name_;
  std::string base_;
  std::set<dev_t> usedNumbers_;  // the loop devices the disk has had in this case
};

void runTrial(const Trial& trial) {
  if (std::string why = whyNoImages(trial.kind); !why.empty()) GTEST_SKIP() << why;
  RealFileSystem(trial).run();
}

// Before the swap every old file is as it was, whatever stops the run.
TEST(RealFsExt4, KilledBeforeTheSwap) {
  runTrial({FileSystemKind::kExt4, 3, Cut::kKill, Steps::kBeforeTheSwap});
}
TEST(RealFsExt4, PowerCutBeforeTheSwap) {
  runTrial({FileSystemKind::kExt4, 3, Cut::kPowerCut, Steps::kBeforeTheSwap});
}
TEST(RealFsExfat, KilledBeforeTheSwap) {
  runTrial({FileSystemKind::kExfat, 3, Cut::kKill, Steps::kBeforeTheSwap});
}
TEST(RealFsExfat, PowerCutBeforeTheSwap) {
  runTrial({FileSystemKind::kExfat, 3, Cut::kPowerCut, Steps::kBeforeTheSwap});
}
TEST(RealFsFat, KilledBeforeTheSwap) {
  runTrial({FileSystemKind::kFat, 3, Cut::kKill, Steps::kBeforeTheSwap});
}
TEST(RealFsFat, PowerCutBeforeTheSwap) {
  runTrial({FileSystemKind::kFat, 3, Cut::kPowerCut, Steps::kBeforeTheSwap});
}

// In the swap: the next run gives every file back, or the new set stands.
TEST(RealFsExt4, KilledInTheSwap) {
  runTrial({FileSystemKind::kExt4, 3, Cut::kKill, Steps::kTheSwap});
}
TEST(RealFsExt4, PowerCutInTheSwap) {
  runTrial({FileSystemKind::kExt4, 3, Cut::kPowerCut, Steps::kTheSwap});
}
TEST(RealFsExt4, ManyStoresKilledInTheSwap) {
  runTrial({FileSystemKind::kExt4, 40, Cut::kKill, Steps::kLandmarks});
}
TEST(RealFsExt4, ManyStoresPowerCutInTheSwap) {
  runTrial({FileSystemKind::kExt4, 40, Cut::kPowerCut, Steps::kLandmarks});
}
TEST(RealFsExfat, KilledInTheSwap) {
  runTrial({FileSystemKind::kExfat, 3, Cut::kKill, Steps::kTheSwap});
}
TEST(RealFsExfat, PowerCutInTheSwap) {
  runTrial({FileSystemKind::kExfat, 3, Cut::kPowerCut, Steps::kTheSwap});
}
TEST(RealFsExfat, ManyStoresKilledInTheSwap) {
  runTrial({FileSystemKind::kExfat, 40, Cut::kKill, Steps::kLandmarks});
}
TEST(RealFsExfat, ManyStoresPowerCutInTheSwap) {
  runTrial({FileSystemKind::kExfat, 40, Cut::kPowerCut, Steps::kLandmarks});
}
// The next run, giving files back, is stopped too: the one after it finishes.
TEST(RealFsExt4, KilledInTheSwapAndInTheNextRun) {
  runTrial({FileSystemKind::kExt4, 3, Cut::kKill, Steps::kHalfAndAll, true});
}
TEST(RealFsExt4, PowerCutInTheSwapAndInTheNextRun) {
  runTrial({FileSystemKind::kExt4, 3, Cut::kPowerCut, Steps::kHalfAndAll, true});
}
TEST(RealFsExfat, KilledInTheSwapAndInTheNextRun) {
  runTrial({FileSystemKind::kExfat, 3, Cut::kKill, Steps::kHalfAndAll, true});
}
TEST(RealFsExfat, PowerCutInTheSwapAndInTheNextRun) {
  runTrial({FileSystemKind::kExfat, 3, Cut::kPowerCut, Steps::kHalfAndAll, true});
}

TEST(RealFsFat, KilledInTheSwap) {
  runTrial({FileSystemKind::kFat, 3, Cut::kKill, Steps::kTheSwap});
}
TEST(RealFsFat, PowerCutInTheSwap) {
  runTrial({FileSystemKind::kFat, 3, Cut::kPowerCut, Steps::kTheSwap});
}

}  // namespace
}  // namespace rxsplit::e2e
