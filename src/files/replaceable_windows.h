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

/// Puts the whole temporary `temporary` at `file`, where the file with
/// `oldAttributes` is, keeping the old file at the free name `backup`
/// (paths as fileSystemPath gives them). Where the volume has hard links
/// the name is never without a file: the old file is linked to `backup`
/// first, then the temporary renamed over `file` in one step. Elsewhere
/// (FAT, exFAT, some shares), and where another program holds the old file
/// open (letting others delete it: nothing can be renamed over it then, but
/// it can be moved away), the old file is renamed to `backup` first and the
/// name stays empty until the second rename; whoever keeps a journal of the
/// swap covers that moment. The temporary takes the old file's
/// attributes on the way; the old file at `backup` is hidden. On failure
/// nothing has changed (unless giving the old file back failed too, when it
/// is still at `backup`) and the system's error code is returned, else 0.
unsigned long replaceKeepingOld(const std::wstring& file, const std::wstring& temporary,
                                const std::wstring& backup, std::uint32_t oldAttributes);

/// Renames the old file at `backup` over `file` in one step and takes off
/// the hidden attribute it waited with. The system's error code, else 0.
unsigned long giveBack(const std::wstring& backup, const std::wstring& file);

/// For tests: the next calls of replaceKeepingOld act as on a volume without
/// hard links (`without` true) or as the volume allows (false), and call
/// `between` (when not null) after the old file is linked or moved to its
/// backup, before the temporary is renamed over the name.
void actAsWithoutHardLinks(bool without, void (*between)() = nullptr);

}  // namespace rxsplit
