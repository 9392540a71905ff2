#include "filesystemimage.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "testing/eventually.h"

namespace rxsplit::e2e {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWorkPrefix = "rxsplit-realfs.";

[[noreturn]] void fail(const std::string& what, const CommandResult& result) {
  throw std::runtime_error(what + " (status " + std::to_string(result.status) + "):\n" +
                           result.output);
}

CommandResult mustRun(const std::vector<std::string>& argv) {
  CommandResult result = runCommand(argv);
  if (result.status != 0) {
    std::string line;
    for (const std::string& word : argv) line += (line.empty() ? "" : " ") + word;
    fail(line, result);
  }
  return result;
}

/// The mount points in this process's mount table, as /proc/self/mountinfo
/// spells them (octal escapes for blanks are left as they are: the tests'
/// folders have none).
std::vector<std::string> mountPoints() {
  std::ifstream info("/proc/self/mountinfo");
  std::vector<std::string> points;
  std::string line;
  while (std::getline(info, line)) {
    std::istringstream fields(line);
    std::string id, parent, numbers, root, point;
    if (fields >> id >> parent >> numbers >> root >> point) points.push_back(point);
  }
  return points;
}

bool isMounted(const std::string& folder) {
  for (const std::string& point : mountPoints()) {
    if (point == folder) return true;
  }
  return false;
}

bool hasTool(const std::string& name) {
  for (const char* folder : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
    if (::access((std::string(folder) + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

/// The image files that loop devices lead to, by device.
std::map<std::string, std::string> loopBackings() {
  std::map<std::string, std::string> backings;
  std::error_code ec;
  for (const fs::directory_entry& block : fs::directory_iterator("/sys/block", ec)) {
    std::ifstream file(block.path() / "loop" / "backing_file");
    std::string backing;
    if (std::getline(file, backing)) backings["/dev/" + block.path().filename().string()] = backing;
  }
  return backings;
}

/// Clears what the test process `folder` belonged to left there: its mounts
/// (deepest first), the loop devices leading into it, the folder itself.
void clearLeftovers(const fs::path& folder) {
  const std::string prefix = folder.string() + "/";
  std::vector<std::string> points = mountPoints();
  for (auto point = points.rbegin(); point != points.rend(); ++point) {
    if (point->rfind(prefix, 0) == 0) runCommand({"umount", "-l", *point});
  }
  for (const auto& [device, backing] : loopBackings()) {
    if (backing.rfind(prefix, 0) == 0) runCommand({"losetup", "-d", device});
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

/// Clears the work folders of test processes that have ended.
void clearEarlierRuns() {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::temp_directory_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kWorkPrefix, 0) != 0) continue;
    const std::string pid = name.substr(std::string(kWorkPrefix).size());
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (pid != std::to_string(::getpid()) && !fs::exists("/proc/" + pid)) {
      clearLeftovers(entry.path());
    }
  }
}

/// The arguments of execvp() for `words`, which must outlive them.
std::vector<char*> execArguments(std::vector<std::string>* words) {
  std::vector<char*> args;
  args.reserve(words->size() + 1);
  for (std::string& word : *words) args.push_back(word.data());
  args.push_back(nullptr);
  return args;
}

}  // namespace

CommandResult runCommand(const std::vector<std::string>& argv) {
  CommandResult result;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  std::vector<std::string> words = argv;
  std::vector<char*> args = execArguments(&words);
  const pid_t child = ::fork();
  if (child == 0) {
    const int input = ::open("/dev/null", O_RDONLY);
    ::dup2(input, STDIN_FILENO);
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::dup2(pipeFds[1], STDERR_FILENO);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  char block[4096];
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(block, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  if (child < 0) return result;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

std::string nameOf(FileSystemKind kind) {
  switch (kind) {
    case FileSystemKind::kExt4:
      return "ext4";
    case FileSystemKind::kExfat:
      return "exFAT";
    case FileSystemKind::kFat:
      return "FAT";
  }
  return "?";
}

const std::string& workFolder() {
  /// The folder, cleared again when the process ends.
  struct Owned {
    Owned() {
      clearEarlierRuns();
      path = (fs::temp_directory_path() / (kWorkPrefix + std::to_string(::getpid()))).string();
      clearLeftovers(path);
      fs::create_directories(path);
    }
    ~Owned() { clearLeftovers(path); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    std::string path;
  };
  static const Owned folder;
  return folder.path;
}

std::string whyNoImages(FileSystemKind kind) {
  static std::map<FileSystemKind, std::string> tried;
  auto found = tried.find(kind);
  if (found != tried.end()) return found->second;
  std::string why;
  std::vector<std::string> tools = {"losetup", "mount", "umount"};
  switch (kind) {
    case FileSystemKind::kExt4:
      tools.insert(tools.end(), {"mkfs.ext4", "e2fsck"});
      break;
    case FileSystemKind::kExfat:
      tools.insert(tools.end(), {"mkfs.exfat", "fsck.exfat", "mount.exfat-fuse"});
      break;
    case FileSystemKind::kFat:
      tools.insert(tools.end(), {"mkfs.fat", "fsck.fat", "fusefat"});
      break;
  }
  if (::geteuid() != 0) {
    why = "not root: loop devices and mounts need root";
  } else if (::access("/dev/loop-control", R_OK | W_OK) != 0) {
    why = "no loop devices here (/dev/loop-control)";
  } else if (kind != FileSystemKind::kExt4 && ::access("/dev/fuse", R_OK | W_OK) != 0) {
    why = "no FUSE here (/dev/fuse)";
  } else {
    for (const std::string& tool : tools) {
      if (!hasTool(tool)) {
        why = "no " + tool + " here (scripts/setup test installs it)";
        break;
      }
    }
  }
  if (why.empty()) {
    const std::string image = workFolder() + "/trial-" + nameOf(kind) + ".img";
    const std::string folder = workFolder() + "/trial-" + nameOf(kind);
    try {
      makeImage(image, kind, 16);
      LoopDevice device(image);
      MountedImage mounted(device, kind, folder);
    } catch (const std::exception& err) {
      why = "a trial image of " + nameOf(kind) + " could not be mounted: " + err.what();
    }
    std::error_code ignored;
    fs::remove(image, ignored);
    fs::remove(folder, ignored);
  }
  tried[kind] = why;
  return why;
}

void makeImage(const std::string& image, FileSystemKind kind, int megabytes) {
  {
    std::ofstream file(image, std::ios::binary | std::ios::trunc);
    if (!file) throw std::runtime_error("cannot create " + image);
  }
  fs::resize_file(image, static_cast<std::uintmax_t>(megabytes) << 20);
  switch (kind) {
    case FileSystemKind::kExt4:
      mustRun({"mkfs.ext4", "-q", "-F", image});
      break;
    case FileSystemKind::kExfat:
      mustRun({"mkfs.exfat", image});
      break;
    case FileSystemKind::kFat:
      mustRun({"mkfs.fat", image});
      break;
  }
}

void copyImage(const std::string& from, const std::string& to) {
  // Read through the image file, not the loop device: the file holds what
  // the device was given, not what still waits in the caches above it.
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

LoopDevice::LoopDevice(const std::string& image) {
  CommandResult result = mustRun({"losetup", "--find", "--show", image});
  path_ = result.output.substr(0, result.output.find('\n'));
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) {
    const std::string shown = path_;
    detach();
    throw std::runtime_error("losetup gave no block device: " + shown);
  }
  number_ = st.st_rdev;
}

LoopDevice::~LoopDevice() { detach(); }

void LoopDevice::detach() {
  if (path_.empty()) return;
  runCommand({"losetup", "-d", path_});
  path_.clear();
}

MountedImage::MountedImage(const LoopDevice& device, FileSystemKind kind, const std::string& folder)
    : folder_(folder) {
  fs::create_directories(folder_);
  if (kind == FileSystemKind::kExt4) {
    mustRun({"mount", "-t", "ext4", device.path(), folder_});
    mounted_ = true;
    return;
  }
  // The FUSE process runs in the foreground as a child of this one, so
  // that unmounting can wait for its end.
  std::vector<std::string> argv =
      kind == FileSystemKind::kExfat
          ? std::vector<std::string>{"mount.exfat-fuse", "-d", device.path(), folder_}
          : std::vector<std::string>{"fusefat", "-f", "-o", "rw+", device.path(), folder_};
  std::vector<char*> args = execArguments(&argv);
  daemon_ = ::fork();
  if (daemon_ < 0) throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
  if (daemon_ == 0) {
    const int quiet = ::open("/dev/null", O_RDWR);
    ::dup2(quiet, STDIN_FILENO);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  bool ended = false;
  const bool up = eventually([&] {
    if (::waitpid(daemon_, &status, WNOHANG) == daemon_) ended = true;
    return ended || isMounted(folder_);
  });
  if (!up || ended) {
    if (!ended) {
      ::kill(daemon_, SIGKILL);
      ::waitpid(daemon_, &status, 0);
    }
    daemon_ = -1;
    throw std::runtime_error(argv[0] + " did not mount " + device.path());
  }
  mounted_ = true;
}

MountedImage::~MountedImage() {
  try {
    unmount();
  } catch (const std::exception&) {
    // A test that fails still ends; the next one's start clears the rest.
    runCommand({"umount", "-l", folder_});
  }
}

void MountedImage::unmount() {
  if (mounted_) {
    mounted_ = false;
    CommandResult result = runCommand({"umount", folder_});
    if (result.status != 0) {
      // Busy for a moment after a killed process: try once more, then let go lazily.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (runCommand({"umount", folder_}).status != 0) runCommand({"umount", "-l", folder_});
    }
  }
  if (daemon_ > 0) {
    int status = 0;
    const pid_t daemon = daemon_;
    daemon_ = -1;
    if (!eventually([&] { return ::waitpid(daemon, &status, WNOHANG) == daemon; })) {
      ::kill(daemon, SIGKILL);
      ::waitpid(daemon, &status, 0);
      throw std::runtime_error("the FUSE process of " + folder_ + " did not end");
    }
  }
}

std::string repairFileSystem(const LoopDevice& device, FileSystemKind kind) {
  CommandResult result;
  switch (kind) {
    case FileSystemKind::kExt4:
      result = runCommand({"e2fsck", "-p", device.path()});
      break;
    case FileSystemKind::kExfat:
      result = runCommand({"fsck.exfat", "-y", device.path()});
      break;
    case FileSystemKind::kFat:
      result = runCommand({"fsck.fat", "-a", device.path()});
      break;
  }
  // 0: clean, 1: errors corrected.
  if (result.status != 0 && result.status != 1) fail("repairing " + device.path(), result);
  return result.output;
}

}  // namespace rxsplit::e2e
