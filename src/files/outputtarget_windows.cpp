/*
 * Writes outputs to temporaries beside their final names, then swaps the set into place together
 * and undoes the swap when one of the renames fails. A target goes through prepareOutputTarget,
 * openOutputTarget, writeToOutputTarget and completeOutputTarget, in that order, before
 * swapOutputTargets takes the whole list. Temporaries and kept old files stand in gRegistry by
 * slot, so that removeUnfinishedOutput can delete them on an interruption. discardOutputTarget
 * gives up a target that is not placed yet.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "files/outputfile.h"
#include "files/outputtarget.h"
#include "files/replaceable_windows.h"
#include "files/temporaryname.h"
#include "port/windowsapi.h"
#include "process/signals.h"

namespace rxsplit {

namespace {

// Every temporary and every old file kept during the swap, for a console
// control handler to remove. Changed only while FatalSignalsHeld lives,
// which the handler waits for, so it never finds the list half changed.
std::vector<std::wstring> gRegistry;

std::size_t registerPath(const std::wstring& path) {
  FatalSignalsHeld held;
  gRegistry.push_back(path);
  return gRegistry.size() - 1;
}

// Empties the entry instead of erasing it, so the slots other targets hold stay right: after slot
// 1 of three is forgotten, slot 2 still means the third path. SIZE_MAX means no slot, which makes
// a second call harmless.
void forgetPath(std::size_t* slot) {
  if (*slot == SIZE_MAX) return;
  FatalSignalsHeld held;
  gRegistry[*slot].clear();
  *slot = SIZE_MAX;
  // With no path left no slot is in use, so numbering can start at 0 again.
  if (std::all_of(gRegistry.begin(), gRegistry.end(),
                  [](const std::wstring& path) { return path.empty(); })) {
    gRegistry.clear();
  }
}

// Takes over `file`: on success the descriptor owns it and _close closes both, on failure it is
// closed here.
Error takeHandle(const std::string& name, HANDLE file, OutputTarget* target) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    return windowsError("open", name, ERROR_TOO_MANY_OPEN_FILES);
  }
  target->fd = fd;
  return {};
}

std::string folderOf(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string baseOf(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

/// Puts the temporary of `target` in place; the old file waits at
/// `target->previous` for a roll-back.
Error placeOne(OutputTarget* target) {
  const std::wstring temporary = fileSystemPath(target->temporary);
  const std::wstring replaced = fileSystemPath(target->replaced);
  if (!target->exists) {
    // A default ExistingOutput yields no attributes, which takes off the hidden one before the
    // file appears under its real name.
    setAttributes(temporary, placedAttributes(ExistingOutput()));
    // Without replacing: a file someone put at the name meanwhile stays.
    if (!MoveFileExW(temporary.c_str(), replaced.c_str(), MOVEFILE_WRITE_THROUGH)) {
      // Read before setAttributes, whose own system call may overwrite the last error.
      const DWORD code = GetLastError();
      setAttributes(temporary, waitingAttributes(0));
      return windowsError("rename", target->name, code);
    }
  } else {
    // The backup lies in the same folder, hence on the same volume, as a hard link needs.
    const std::string backup = temporaryNameBeside(folderOf(target->replaced),
                                                   baseOf(target->replaced), GetCurrentProcessId());
    const DWORD code =
        replaceKeepingOld(replaced, temporary, fileSystemPath(backup), target->attributes);
    if (code != ERROR_SUCCESS) return windowsError("rename", target->name, code);
    // Registered only after success: when a failed swap could not give the old file back, it is
    // still at `backup`, and a registered path would be deleted on an interruption.
    target->previousSlot = registerPath(fileSystemPath(backup));
    target->previous = backup;
  }
  forgetPath(&target->slot);
  target->temporary.clear();
  target->placed = true;
  return {};
}

// Undoes placeOne. An empty `previous` means the name was new, so the placed file is deleted;
// otherwise the old file is renamed back over it.
void rollBack(OutputTarget* target) {
  if (!target->placed) return;
  const std::wstring replaced = fileSystemPath(target->replaced);
  if (target->previous.empty()) {
    DeleteFileW(replaced.c_str());
  } else {
    giveBack(fileSystemPath(target->previous), replaced);
  }
  forgetPath(&target->previousSlot);
  target->previous.clear();
  target->placed = false;
}

}  // namespace

void removeUnfinishedOutput() noexcept {
  // The handler holds the lock of FatalSignalsHeld: the list is whole.
  for (const std::wstring& path : gRegistry) {
    if (!path.empty()) DeleteFileW(path.c_str());
  }
}

// On success leaves an empty, hidden, registered temporary with no handle open; on failure it
// leaves no temporary behind.
Error prepareOutputTarget(const std::string& name, OutputTarget* target) {
  *target = OutputTarget();
  target->name = name;
  ExistingOutput existing;
  if (Error err = checkReplaceable(name, &existing)) return err;
  // A rename replaces just this name; the other links would keep the old content. A name not there
  // yet has 0 links and passes.
  if (existing.links > 1) {
    return Error::failure(name + " cannot be replaced safely: it has other hard links");
  }
  const bool exists = existing.exists;
  target->attributes = existing.attributes;
  target->exists = exists;
  target->replaced = name;
  // Upper case makes "Out.csv" and "OUT.CSV" the same identity. The cast to unsigned char is
  // needed because toupper is undefined for negative values, which UTF-8 bytes can be.
  std::string identity = utf8Text(fileSystemPath(name));
  for (char& c : identity) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  target->identity = std::move(identity);

  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary =
        temporaryNameBeside(folderOf(name), baseOf(name), GetCurrentProcessId());
    const std::wstring wideTemporary = fileSystemPath(temporary);
    // Hidden from its first moment: Explorer shows no temporary during a
    // run or after a crash.
    HANDLE file = CreateFileW(wideTemporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, waitingAttributes(0), nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      // Only a taken name is worth another try; CREATE_NEW never opens a file that is already
      // there.
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
      if (exists && code == ERROR_ACCESS_DENIED) {
        // With both names empty the message starts with " : ", and substr(3) leaves just the
        // system's reason.
        return Error::failure(name +
                              " cannot be replaced safely: its folder does not let a new "
                              "file be created (" +
                              windowsError("", "", code).message().substr(3) + ")");
      }
      return windowsError("open", name, code);
    }
    CloseHandle(file);
    target->slot = registerPath(wideTemporary);
    target->temporary = std::move(temporary);
    return {};
  }
  return windowsError("open", name, ERROR_FILE_EXISTS);
}

// Sharing for deletion lets removeUnfinishedOutput delete the temporary while it is still open.
// OPEN_EXISTING leaves its hidden attribute as it is.
Error openOutputTarget(OutputTarget* target) {
  HANDLE file = CreateFileW(fileSystemPath(target->temporary).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return windowsError("open", target->name, GetLastError());
  return takeHandle(target->name, file, target);
}

// May write less than asked: _write returns an int, so a 3 GiB request is cut to 2147483647 bytes
// and the caller has to go on from the returned count.
ssize_t writeToOutputTarget(int fd, const void* data, std::size_t size) {
  // One WriteFile on a binary descriptor, the system's error as errno.
  return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

Error completeOutputTarget(OutputTarget* target) {
  const int fd = target->fd;
  // Cleared first, so that discardOutputTarget does not close the descriptor a second time on the
  // error paths below.
  target->fd = -1;
  // The data reaches the disk before the name does.
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (file != INVALID_HANDLE_VALUE && !FlushFileBuffers(file)) {
    const Error err = windowsError("sync", target->name, GetLastError());
    _close(fd);
    discardOutputTarget(target);
    return err;
  }
  if (_close(fd) != 0) {
    const Error err = Error::system("close", target->name, errno);
    discardOutputTarget(target);
    return err;
  }
  target->whole = true;
  return {};
}

Error swapOutputTargets(std::vector<OutputTarget>* targets) {
  Error failure;
  {
    // Held over the roll-back too, so a handler never runs with some names swapped and others not.
    // registerPath and forgetPath take it again inside.
    FatalSignalsHeld held;
    std::size_t placed = 0;
    for (; placed < targets->size(); ++placed) {
      if ((failure = placeOne(&(*targets)[placed]))) break;
    }
    if (failure) {
      // placeOne cleans up after its own failure, so only the earlier targets are undone, last
      // first: a failure at index 2 rolls back 1, then 0.
      for (std::size_t i = placed; i-- > 0;) rollBack(&(*targets)[i]);
    }
  }
  if (failure) {
    // Deletes the temporaries of the failed target and those after it; rolled-back targets have an
    // empty `temporary` and are passed over.
    for (OutputTarget& target : *targets) discardOutputTarget(&target);
    return failure;
  }
  // The new files stand from here on. An interruption in this loop deletes the remaining old
  // files, which is what the loop does anyway.
  for (OutputTarget& target : *targets) {
    if (!target.previous.empty()) DeleteFileW(fileSystemPath(target.previous).c_str());
    forgetPath(&target.previousSlot);
    target.previous.clear();
  }
  return {};
}

// Can be called repeatedly, and after placing: an empty `temporary` ends it before anything is
// deleted. The descriptor is closed first so that the name is freed at once.
void discardOutputTarget(OutputTarget* target) {
  if (target->fd >= 0) _close(target->fd);
  target->fd = -1;
  if (target->temporary.empty()) return;
  DeleteFileW(fileSystemPath(target->temporary).c_str());
  forgetPath(&target->slot);
  target->temporary.clear();
}

}  // namespace rxsplit
