#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "error.h"

namespace rxsplit {

// The file system calls the output set is built on, one implementation per
// platform (swapprimitives_posix.cpp, swapprimitives_windows.cpp). The set
// (outputset.cpp) is the one place that decides what to call in which
// order; nothing here knows about the other files of the set.
//
// Paths are UTF-8, relative to the working directory or absolute, with "/"
// (and on Windows "\") between parts. `name` is always the output's name as
// the operator knows it (say "north-purchases.csv"): every error text names
// it, never a temporary, a backup or the path a link leads to. Every call
// retries on EINTR where the system has it.

/// What the system says of one name.
struct FileFacts {
  bool exists = false;      // false: the name is free; nothing below is set
  std::string identity;     // equal, and only equal, for two names of one file
  std::uint64_t links = 0;  // the number of hard links of the file
  bool regular = false;     // a plain file (not a device, FIFO, socket, folder)
  bool directory = false;   // a folder
};

/// Where the output `name` is written, and what is there now.
struct OutputPlace {
  std::string path;  // `name` with its symbolic links followed; the same on Windows
  FileFacts facts;   // of `path`, its last part not followed
};

/// Follows the symbolic links from `name` to the name it ends at and tells
/// what is there, refusing what this user may not replace, changing
/// nothing. Refusals, each with nothing made: "open NAME: REASON" for a
/// name that ends in a separator or is empty, a folder, a link that leads
/// nowhere reachable (40 hops at most), a missing folder, a file this user
/// may not write, or an immutable or append-only file; "NAME: a link placed
/// by another user in a shared folder is not followed" for a symbolic link
/// in a sticky world-writable folder that belongs to neither this user nor
/// the folder's owner; "rename NAME: Operation not permitted" for a file
/// the folder's sticky bit keeps from being renamed. A hard link count or a
/// file that is not regular is not refused here: the caller decides.
Error findOutputPlace(const std::string& name, OutputPlace* place);

/// The identity of the file at `path` (links followed), "" when there is
/// none or it cannot be read. The same text findOutputPlace gives.
std::string identityOf(const std::string& path);

/// Creates a new empty file beside `file`, named as temporaryNameBeside
/// names it for this process (another name on a clash, 100 tries), readable
/// and writable by this user alone, and gives its path in `*temporary`.
/// The file is closed. Call with the fatal signals held and put the path on
/// the clean-up list before they are let through. Fails with "NAME cannot
/// be replaced safely: its folder does not let a new file be created
/// (REASON)" when `replacing` and the folder refuses (no permission, a
/// read-only file system), else with "open NAME: REASON".
Error createPrivateTemporary(const std::string& file, bool replacing, const std::string& name,
                             std::string* temporary);

/// Opens the temporary made by createPrivateTemporary for writing; `*fd`
/// takes the bytes through writeToOutputTarget. "open NAME: REASON".
Error openTemporary(const std::string& temporary, const std::string& name, int* fd);

// writeToOutputTarget (outputtarget.h), the write() that takes the bytes, is
// the platform's too, as are lockFolder (folderlock.h) and
// fatalSignalWaiting (process/signals.h). The platform's file replaces
// outputtarget_windows.cpp / outputtarget_posix.cpp, which are gone: the
// order of the calls, the clean-up list, the journal and the refusals live
// in outputset.cpp, cleanuplist.cpp, swapjournal.cpp and leftovers.cpp.

/// Closes `fd`; nothing when it is -1. Never fails.
void closeQuietly(int fd);

/// The bytes written to `fd` are all there: gives the temporary what the
/// file `oldFile` has besides its bytes (owner, group, permission bits,
/// access list, extended attributes; see copyFileMetadata), or, when
/// `oldFile` is empty (a new file), 0666 narrowed by the umask (Windows:
/// the folder's inherited access), and closes it. `fd` is closed whatever
/// happens. "open NAME: REASON" (the old file cannot be read for its
/// attributes), "keep the attributes of NAME: REASON" or "close NAME:
/// REASON".
Error closeWholeTemporary(int fd, const std::string& oldFile, const std::string& name);

/// How a file that exists is put in place keeping the old one.
enum class PlaceWay {
  kExchange,  // the two names are swapped in one step; the temporary then names the old file
  kBackup,    // the old file is renamed to the backup name first
};

/// Puts the whole temporary at `file`, keeping the old file, if any:
/// - `existed` false: renames `temporary` to `file`.
/// - `*way` kExchange: swaps the names `temporary` and `file` in one step;
///   afterwards `temporary` names the old file. Where the file system has no
///   such swap, sets `*way` to kBackup, having changed nothing, and goes on
///   as below (so the caller learns it once per folder).
/// - `*way` kBackup: renames `file` to `backup` (a free name the caller chose
///   with temporaryNameBeside and wrote in its journal), then `temporary` to
///   `file`; Windows may do both in one ReplaceFileW. When the second step
///   fails the old file is renamed back to `file` before returning.
/// On failure nothing has changed (unless giving the old file back failed
/// too, when it is still at `backup`), and the error is "rename NAME:
/// REASON".
Error placeKeepingOld(const std::string& temporary, const std::string& file,
                      const std::string& backup, bool existed, PlaceWay* way,
                      const std::string& name);

/// Renames `from` to `to`, replacing what `to` names, in one step: gives an
/// old file back. Windows: MoveFileExW with MOVEFILE_REPLACE_EXISTING and
/// MOVEFILE_WRITE_THROUGH. "rename NAME: REASON".
Error renameOver(const std::string& from, const std::string& to, const std::string& name);

/// Removes the name `path` (a symbolic link itself); a name that is not
/// there is no failure. "remove NAME: REASON".
Error removeName(const std::string& path, const std::string& name);

/// Removes the name `path`, ignoring every failure. Async-signal-safe on
/// POSIX; on Windows called from the console control handler's thread. For
/// the clean-up list only.
void removeNameNow(const char* path) noexcept;

/// Everything written so far to files in the file system that holds
/// `folder` ("" for the working folder) reaches the disk (POSIX: syncfs).
/// "sync NAME: REASON".
Error syncFileSystemOf(const std::string& folder, const std::string& name);

/// The entries of `folder` ("" for the working folder; ends in a separator
/// otherwise), created, renamed or removed, reach the disk (POSIX: fsync of
/// the folder; nothing on Windows, where MOVEFILE_WRITE_THROUGH did it).
/// "sync NAME: REASON".
Error syncFolder(const std::string& folder, const std::string& name);

/// Writes `bytes` as the new file `path` (replacing one there), private to
/// this user, and brings them to the disk before closing it. The folder's
/// entry is not synced (syncFolder). "write NAME: REASON" and the like.
Error writeDurableFile(const std::string& path, const std::string& bytes, const std::string& name);

/// Reads the whole small file `path` into `*bytes`; `*found` false when
/// there is no such name (no failure). "read NAME: REASON".
Error readSmallFile(const std::string& path, std::string* bytes, bool* found,
                    const std::string& name);

/// The names in `folder` ("" for the working folder), "." and ".." left
/// out. "open FOLDER: REASON" or "readdir FOLDER: REASON".
Error listFolder(const std::string& folder, std::vector<std::string>* names);

}  // namespace rxsplit
