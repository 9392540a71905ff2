#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace rxsplit::e2e {

/// What a command printed (standard output and error together) and how it
/// ended: its exit status, or -1 when a signal ended it or it could not start.
struct CommandResult {
  int status = -1;
  std::string output;
};
CommandResult runCommand(const std::vector<std::string>& argv);

/// The file systems the tests make: ext4 through the kernel, exFAT and FAT
/// through FUSE (exfat-fuse, fusefat), as a machine without their kernel
/// drivers reads a USB stick.
enum class FileSystemKind { kExt4, kExfat, kFat };
std::string nameOf(FileSystemKind kind);

/// Why images of `kind` cannot be made, attached and mounted here ("" when
/// they can): not root, no loop devices, no FUSE, a tool missing, or a trial
/// mount refused. Tried once per kind.
std::string whyNoImages(FileSystemKind kind);

/// This process's own folder for images and mount points, below the system's
/// temporary folder and named with the process id; made on first use and
/// cleared with its mounts and loop devices when the process ends. What
/// earlier test processes left in theirs when they were killed is cleared
/// first, so that a run cut short does not break the next one.
const std::string& workFolder();

/// Makes `image`, `megabytes` large, holding an empty file system of `kind`.
void makeImage(const std::string& image, FileSystemKind kind, int megabytes);

/// Copies the bytes of `from` to `to`, as they are now.
void copyImage(const std::string& from, const std::string& to);

/// A loop device that leads to an image file; detached when the object dies.
class LoopDevice {
 public:
  explicit LoopDevice(const std::string& image);
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  /// The device's name, such as /dev/loop3.
  const std::string& path() const { return path_; }
  /// Its device number.
  dev_t number() const { return number_; }
  /// Detaches the device now (it must not be mounted).
  void detach();

 private:
  std::string path_;
  dev_t number_ = 0;
};

/// The file system on a loop device, mounted at a folder of its own;
/// unmounted when the object dies.
class MountedImage {
 public:
  MountedImage(const LoopDevice& device, FileSystemKind kind, const std::string& folder);
  ~MountedImage();
  MountedImage(const MountedImage&) = delete;
  MountedImage& operator=(const MountedImage&) = delete;

  const std::string& folder() const { return folder_; }
  /// Unmounts now; for FUSE, also waits until its process has ended, so
  /// that every byte it had for the device has reached it.
  void unmount();

 private:
  std::string folder_;
  pid_t daemon_ = -1;  // the FUSE process, a child of this one
  bool mounted_ = false;
};

/// Checks and repairs the file system of `kind` on `device`, as after a
/// power cut before the disk is used again; throws when it cannot be repaired.
/// Returns what the checker said.
std::string repairFileSystem(const LoopDevice& device, FileSystemKind kind);

}  // namespace rxsplit::e2e
