#pragma once

#include <cstdint>
#include <string>

#include "error.h"

namespace rxsplit {

// The file system calls the output set is built on, one implementation per
// platform (swapprimitives_posix.cpp, swapprimitives_windows.cpp). The set
// (swap.cpp) is the one place that decides what to call in which order;
// nothing here knows about the other files of the set.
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
// the platform's too, as are lockFolder (folderlock.h), listFolder
// (files/directory.h) and fatalSignalWaiting (process/signals.h).

/// Closes `fd`; nothing when it is -1. Never fails.
void closeQuietly(int fd);

/// The bytes written to `fd` are all there: gives the temporary what the
/// file `oldFile` has besides its bytes (owner, group, permission bits,
/// access list, extended attributes; see copyFileMetadata), or, when
/// `oldFile` is empty (a new file), 0666 narrowed by the umask (Windows:
/// the folder's inherited access), starts its writeback to the disk without
/// waiting for it (Linux: sync_file_range), and closes it. `fd` is closed whatever
/// happens. "open NAME: REASON" (the old file cannot be read for its
/// attributes), "keep the attributes of NAME: REASON" or "close NAME:
/// REASON".
Error closeWholeTemporary(int fd, const std::string& oldFile, const std::string& name);

/// Gives the old file `file` the second name `backup` (a free name of the
/// caller's, in its journal): a hard link where the file system has them,
/// so that `file` never goes missing; a rename where it has none (FAT,
/// exFAT) or, on Windows, where another program holds the file open.
/// Windows: the old file is hidden first, so that its backup is never shown
/// (on failure it gets its attributes back); `temporary` stays hidden.
/// "rename NAME: REASON" (on Windows a file another program holds open is
/// "being used by another process", whatever the system said).
Error keepOldAt(const std::string& file, const std::string& backup, const std::string& temporary,
                const std::string& name);

/// Renames the whole `temporary` to `file`: over the old file when
/// `replacing` (its backup at `backup`), else only when no file has taken
/// the name meanwhile (on Windows; POSIX renames over it). On Windows the
/// file is shown only once it has the name, with the attributes the old
/// file had before keepOldAt hid it (none for a new name). "rename NAME:
/// REASON".
Error placeNew(const std::string& temporary, const std::string& file, const std::string& backup,
               bool replacing, const std::string& name);

/// Renames `backup` over `file` in one step, giving the old file back (on
/// Windows shown again). When the two are names of one file, `file` stays
/// as it is (shown again), and so may `backup`. "rename NAME: REASON".
Error giveBackOld(const std::string& backup, const std::string& file, const std::string& name);

/// The path that leads to `folder` ("" for the working folder) from any
/// folder, ending in a separator: for a journal that names another folder.
/// "open NAME: REASON".
Error fullFolderPath(const std::string& folder, std::string* full, const std::string& name);

/// Whether the name `path` is there (a symbolic link itself).
bool nameExists(const std::string& path);

/// Shows the output file `file` again when a stopped swap may have left it
/// marked as waiting beside its name (Windows: hidden, as the old file is
/// while its backup name is made); failures and a missing file are let be.
/// Nothing on POSIX, where nothing is marked.
void showOutput(const std::string& file);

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

}  // namespace rxsplit
