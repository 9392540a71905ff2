#pragma once

#include <cstdint>
#include <string>

#include "error.h"

namespace rxsplit {

// Whether an output file can be replaced as one step, asked before anything
// is written, and the attributes the swap gives and takes. Windows only.

/// What the check learns of the file at an output's name.
struct ExistingOutput {
  bool exists = false;
  std::uint32_t attributes = 0;  // FILE_ATTRIBUTE_*, when it exists
  std::uint32_t volume = 0;      // with `index`, the file's identity
  std::uint64_t index = 0;
  std::uint32_t links = 0;  // its hard links
};

/// Checks the output file `name` the way the swap will use it, changing
/// nothing: a name not there yet passes (`exists` false); an existing file
/// passes when it is an ordinary file this user may write, that is not
/// read-only, and that is opened at once for writing and for deletion with
/// every kind of sharing, which is what renaming another file over it needs
/// (a program that holds it open without letting others delete it, as a
/// spreadsheet showing it may, makes that fail). Refuses with "open NAME:
/// REASON" in the system's words (a directory, a read-only file: "Access is
/// denied"; a file held: "The process cannot access the file because it is
/// being used by another process"). Its hard links are counted, not refused.
Error checkReplaceable(const std::string& name, ExistingOutput* existing);

/// Sets the attributes of the file `path` (a path as fileSystemPath gives
/// it) to `attributes`, FILE_ATTRIBUTE_NORMAL when that leaves none. False
/// when the system refuses.
bool setAttributes(const std::wstring& path, std::uint32_t attributes);

/// The attributes a file with `attributes` is given while it waits beside
/// its name (a temporary, an old file kept, a journal): hidden, so that
/// Explorer shows none of them during a run or after a crash.
std::uint32_t waitingAttributes(std::uint32_t attributes);

/// The attributes a file gets when it is put at an output's name: those of
/// `original`, the file it replaces (a file the user hid stays hidden), or
/// none for a name that was not there.
std::uint32_t placedAttributes(const ExistingOutput& original);

/// Gives the old file `file`, with `oldAttributes`, the second name
/// `backup` (paths as fileSystemPath gives them). Attributes belong to the
/// file, not to a name: the old file is hidden first, so that its backup is
/// never shown, and until the new file takes the name the name shows
/// nothing. Where the volume has hard links and no other program holds the
/// file open, a link, so that the name never goes missing; elsewhere (FAT,
/// exFAT, some shares, a file held open: nothing can be renamed over it
/// then, but it can be moved away) a rename. On failure the file has its
/// attributes back. The system's error code (see causeOf), else 0.
unsigned long keepOldFileAt(const std::wstring& file, const std::wstring& backup,
                            std::uint32_t oldAttributes);

/// Renames the whole, hidden `temporary` to `file`: over what is there when
/// `replacing`, else only while the name is free; then, and not before, it
/// is shown with `attributes` (placedAttributes). The system's error code
/// (see causeOf), else 0; on failure nothing has changed.
unsigned long placeNewFile(const std::wstring& temporary, const std::wstring& file,
                           std::uint32_t attributes, bool replacing);

/// Renames the old file at `backup` over `file` in one step and shows it:
/// takes off the hidden attribute it waited with. The system's error code
/// (see causeOf), else 0.
unsigned long giveBack(const std::wstring& backup, const std::wstring& file);

/// Takes the hidden attribute off the file `file`, if any; failures are let
/// be.
void show(const std::wstring& file);

/// `code`, a rename's failure at the name `file`, as the cause is: a rename
/// over a file another program holds open fails with ERROR_ACCESS_DENIED,
/// which would send the operator to the permissions; when another handle
/// is open on `file`, ERROR_SHARING_VIOLATION ("being used by another
/// process") instead.
unsigned long causeOf(unsigned long code, const std::wstring& file);

}  // namespace rxsplit
