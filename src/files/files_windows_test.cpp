// The file calls through the Windows API: names in UTF-8 on our side and in
// UTF-16 on the system's, and failures in the system's words.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "books/fileidentity.h"
#include "books/outputfile.h"
#include "files/directory.h"
#include "files/filesource.h"
#include "port/windowsapi.h"
#include "testing/scratchdir.h"

namespace rxsplit {
namespace {

// UTF-8 names and the same names as the wide-character API sees them.
const std::string kUmlaut = "M\xC3\xA4rz.csv";  // März.csv
// The umlaut is the two bytes C3 A4 in UTF-8 but the single unit 00E4 in UTF-16, so a name passed
// on without conversion would not match.
const std::wstring kUmlautWide = L"M\u00E4rz.csv";
const std::string kIdeographs = "\xE4\xB8\x89\xE6\x9C\x88.csv";  // 三月.csv
const std::wstring kIdeographsWide = L"\u4E09\u6708.csv";

// Opens by the wide name, so a check made with it does not depend on the UTF-8 conversion under
// test. Binary mode keeps CR and LF as stored. A file that cannot be opened reads as an empty
// string.
std::string readWide(const std::wstring& name) {
  std::ifstream in(std::filesystem::path(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The stream is a temporary object, so the file is closed again when
// the statement ends and no handle is left to disturb the calls under test.
void writeWide(const std::wstring& name, const std::string& content) {
  std::ofstream(std::filesystem::path(name), std::ios::binary) << content;
}

/// The system's message for `code`, as the C++ library words it: no period.
std::string reason(DWORD code) { return std::system_category().message(static_cast<int>(code)); }

class WindowsFilesTest : public ::testing::Test {
 protected:
  // The tests use names relative to the working folder. A fatal failure here keeps the test body
  // from running.
  void SetUp() override { ASSERT_TRUE(scratch_.enter()); }
  ScratchDir scratch_;
};

TEST_F(WindowsFilesTest, ListingHandsNamesOnAsUtf8) {
  for (const std::wstring& name : {kUmlautWide, kIdeographsWide, std::wstring(L"plain.csv")}) {
    writeWide(name, "x");
  }
  std::vector<std::string> names;
  ASSERT_FALSE(listFolder("", &names));
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected = {kUmlaut, "plain.csv", kIdeographs};
  EXPECT_EQ(expected, names);
}

TEST_F(WindowsFilesTest, OutputFileTakesAUtf8NameAndReplacesTheContent) {
  for (const auto& [name, wide] :
       {std::pair{kUmlaut, kUmlautWide}, std::pair{kIdeographs, kIdeographsWide}}) {
    SCOPED_TRACE(name);
    // The old content is longer than the new, so an overwrite in place that did not cut the file
    // would leave a tail and fail the comparison.
    writeWide(wide, "an old and much longer content\n");
    OutputFile file(4);
    ASSERT_FALSE(file.create(name));
    // These are 8 bytes against a buffer of 4, so the text does not fit into the buffer at once.
    ASSERT_FALSE(file.write("\"a\",\"b\"\n"));
    Error finished = file.finish();
    ASSERT_FALSE(finished) << finished.message();
    EXPECT_EQ("\"a\",\"b\"\n", readWide(wide));
  }
}

TEST_F(WindowsFilesTest, OutputIsReplacedWholeOrNotAtAll) {
  struct Case {
    const char* what;
    bool existed;
    bool writeFails;
    std::string content;  // of out.csv afterwards; empty: not there
  };
  const Case cases[] = {
      {"new file", false, false, "new\n"},
      {"replaced file", true, false, "new\n"},
      {"new file, failed write", false, true, ""},
      {"replaced file, failed write", true, true, "old content\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("out.csv");
    if (c.existed) writeWide(L"out.csv", "old content\n");
    OutputFile::WriteFunction failing = [](int, const void*, std::size_t) -> ssize_t {
      errno = ENOSPC;
      return -1;
    };
    OutputFile file(4, c.writeFails ? failing : OutputFile::WriteFunction());
    ASSERT_FALSE(file.create("out.csv"));
    ASSERT_FALSE(file.write("new\n"));  // held by the buffer until finish
    Error finished = file.finish();
    if (c.writeFails) {
      EXPECT_EQ("write out.csv: No space left on device", finished.message());
    } else {
      EXPECT_FALSE(finished) << finished.message();
    }
    std::vector<std::string> names;
    ASSERT_FALSE(listFolder("", &names));
    std::sort(names.begin(), names.end());
    // No temporary is left behind.
    const std::vector<std::string> expected =
        c.content.empty() ? std::vector<std::string>{} : std::vector<std::string>{"out.csv"};
    EXPECT_EQ(expected, names);
    if (!c.content.empty()) {
      EXPECT_EQ(c.content, readWide(L"out.csv"));
    }
  }
}

// Text mode would turn each LF into CR LF: the 5 bytes "a\nb\r\n" would become the 7 bytes
// "a\r\nb\r\r\n". Reading back in binary shows such a change.
TEST_F(WindowsFilesTest, LineFeedsAreWrittenAsTheyAre) {
  OutputFile file;
  ASSERT_FALSE(file.create("out.csv"));
  ASSERT_FALSE(file.write("a\nb\r\n"));
  ASSERT_FALSE(file.finish());
  EXPECT_EQ("a\nb\r\n", readWide(L"out.csv"));
}

/// The names in the working folder, sorted.
std::vector<std::string> folderNames() {
  std::vector<std::string> names;
  EXPECT_FALSE(listFolder("", &names));
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(WindowsFilesTest, WhatCannotBeReplacedIsRefusedBeforeAnyTemporaryIsMade) {
  struct Case {
    const char* what;
    // A plain function pointer suffices because the lambdas capture nothing. A case that opens no
    // handle leaves `holder` at INVALID_HANDLE_VALUE, and an empty name means that there is no
    // second file to delete.
    std::wstring (*hold)(HANDLE* holder);  // sets out.csv up; gives a name to remove after
    std::string message;
  };
  // Another program that has the file open keeps a rename over it from
  // happening unless it lets others delete the file.
  const Case cases[] = {
      {"held, others may read (a spreadsheet showing it)",
       [](HANDLE* holder) {
         *holder = CreateFileW(L"out.csv", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
         return std::wstring();
       },
       "open out.csv: " + reason(ERROR_SHARING_VIOLATION)},
      {"held, others may read and write but not delete",
       [](HANDLE* holder) {
         *holder = CreateFileW(L"out.csv", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
         return std::wstring();
       },
       "open out.csv: " + reason(ERROR_SHARING_VIOLATION)},
      {"read-only",
       [](HANDLE*) {
         SetFileAttributesW(L"out.csv", FILE_ATTRIBUTE_READONLY);
         return std::wstring();
       },
       "open out.csv: " + reason(ERROR_ACCESS_DENIED)},
      {"another hard link",
       [](HANDLE*) {
         // Both names now lead to the same file, so putting a new file under out.csv would leave
         // other.csv with the old content.
         CreateHardLinkW(L"other.csv", L"out.csv", nullptr);
         return std::wstring(L"other.csv");
       },
       "out.csv cannot be replaced safely: it has other hard links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeWide(L"out.csv", "old content\n");
    HANDLE holder = INVALID_HANDLE_VALUE;
    const std::wstring other = c.hold(&holder);
    // Taken after the setup, because the hard link case adds other.csv to the folder.
    const std::vector<std::string> before = folderNames();

    OutputFile file;
    Error err = file.create("out.csv");
    EXPECT_EQ(c.message, err.message());
    EXPECT_EQ(before, folderNames());
    // The refusal at create sticks: finish gives the same message again instead of reporting
    // success.
    EXPECT_EQ(c.message, file.finish().message());

    // Closed before the cleanup, since neither holder shares deletion and DeleteFileW would fail
    // while the handle is open.
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    EXPECT_EQ(before, folderNames());
    EXPECT_EQ("old content\n", readWide(L"out.csv"));
    // DeleteFileW refuses a read-only file, so the attribute has to go first.
    SetFileAttributesW(L"out.csv", FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(L"out.csv");
    if (!other.empty()) DeleteFileW(other.c_str());
  }
}

TEST_F(WindowsFilesTest, ATemporaryIsHiddenAndTheFilePutInPlaceIsNot) {
  struct Case {
    const char* what;
    bool existed;
    DWORD oldAttributes;
    DWORD attributesAfter;  // of out.csv, the ones compared
  };
  constexpr DWORD kCompared = FILE_ATTRIBUTE_HIDDEN;
  const Case cases[] = {
      {"a new file", false, 0, 0},
      {"a file replaced", true, FILE_ATTRIBUTE_NORMAL, 0},
  };
  // Another program holding the old file open (letting others delete it)
  // sends the old file to its backup by rename instead of a hard link.
  for (const bool held : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (held ? ", held open" : ""));
      HANDLE holder = INVALID_HANDLE_VALUE;
      if (c.existed) {
        writeWide(L"out.csv", "old content\n");
        ASSERT_TRUE(SetFileAttributesW(L"out.csv", c.oldAttributes));
        if (held) {
          holder = CreateFileW(L"out.csv", GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
          ASSERT_NE(INVALID_HANDLE_VALUE, holder);
        }
      }
      OutputFile file;
      ASSERT_FALSE(file.create("out.csv"));
      ASSERT_FALSE(file.write("new\n"));
      std::vector<std::string> names = folderNames();
      names.erase(std::remove(names.begin(), names.end(), "out.csv"), names.end());
      ASSERT_EQ(1u, names.size());
      EXPECT_EQ(0, names[0].rfind(".out.csv.", 0)) << names[0];
      const DWORD waiting = GetFileAttributesW(wideText(names[0]).c_str());
      EXPECT_NE(0u, waiting & FILE_ATTRIBUTE_HIDDEN);

      Error finished = file.finish();
      if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
      ASSERT_FALSE(finished) << finished.message();
      EXPECT_EQ(std::vector<std::string>{"out.csv"}, folderNames());
      EXPECT_EQ("new\n", readWide(L"out.csv"));
      EXPECT_EQ(c.attributesAfter, GetFileAttributesW(L"out.csv") & kCompared);
      SetFileAttributesW(L"out.csv", FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(L"out.csv");
    }
  }
}

TEST_F(WindowsFilesTest, FileSourceReadsAUtf8NameWhileOthersHoldTheFile) {
  writeWide(kUmlautWide, "\"Customer\"\r\n\"A\"\r\n");
  // The dispensing system may still have its export open for writing.
  HANDLE writer =
      CreateFileW(kUmlautWide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, writer);
  FileSource source;
  // The writer already has write access, so an open that did not share writing would end in a
  // sharing violation.
  ASSERT_FALSE(source.open(kUmlaut));
  std::string bytes;
  // Smaller than the content on purpose: the 17 bytes arrive as 5, 5, 5 and 2, and then a read of
  // 0 marks the end.
  char buffer[5];
  for (;;) {
    std::size_t got = 0;
    ASSERT_FALSE(source.read(buffer, sizeof buffer, &got));
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  CloseHandle(writer);
  EXPECT_EQ("\"Customer\"\r\n\"A\"\r\n", bytes);
}

TEST_F(WindowsFilesTest, FileSourceSeesAReportThatChangesWhileItIsRead) {
  struct Case {
    const char* what;
    // Returns void so that the lambdas can use ASSERT macros; a failed one leaves only the lambda,
    // not the test.
    void (*change)();
    bool changed;
  };
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"grown", [] { std::ofstream("March.csv", std::ios::app | std::ios::binary) << "more\n"; },
       true},
      {"cut", [] { std::filesystem::resize_file("March.csv", 3); }, true},
      // Its last write time put back: the change time still tells.
      {"rewritten at the same size, its last write time put back",
       [] {
         // The source already has the file open for reading, so this open must share reading or it
         // would be refused.
         HANDLE file =
             CreateFileW(L"March.csv", GENERIC_READ | GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         ASSERT_NE(INVALID_HANDLE_VALUE, file);
         FILE_BASIC_INFO before;
         ASSERT_TRUE(GetFileInformationByHandleEx(file, FileBasicInfo, &before, sizeof before));
         FILE_BASIC_INFO after = before;
         // Until the file system's clock has moved on since the open.
         for (int tries = 0;
              tries < 1000 && after.ChangeTime.QuadPart == before.ChangeTime.QuadPart; ++tries) {
           Sleep(1);
           DWORD wrote = 0;
           // Each write moves the file pointer by 4. Without going back, the third round would end
           // at byte 12 and make the 11-byte file grow, which is another case.
           SetFilePointer(file, 0, nullptr, FILE_BEGIN);
           ASSERT_TRUE(WriteFile(file, "0123", 4, &wrote, nullptr));
           // FILETIME holds the same 64-bit time as two unsigned halves. HighPart is signed, hence
           // the cast.
           FILETIME written{before.LastWriteTime.LowPart,
                            static_cast<DWORD>(before.LastWriteTime.HighPart)};
           // The null pointers leave the creation and access times alone; only the last write time
           // is put back.
           ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
           ASSERT_TRUE(GetFileInformationByHandleEx(file, FileBasicInfo, &after, sizeof after));
         }
         CloseHandle(file);
         // If the change time had not moved within the 1000 tries, the case would show nothing, so
         // it fails here.
         ASSERT_NE(before.ChangeTime.QuadPart, after.ChangeTime.QuadPart);
       },
       true},
      // Windows lets no file be renamed over one that is open; an open file
      // may be moved away, though, and another one put under its name.
      {"moved away and replaced",
       [] {
         // Possible while the source is open because the source shares deletion, which covers
         // renaming. Its handle stays with the moved file, while the name leads to the new one.
         ASSERT_TRUE(MoveFileExW(L"March.csv", L"old.csv", MOVEFILE_REPLACE_EXISTING));
         writeWide(L"March.csv", "abcdefghij\n");
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeWide(L"March.csv", "abcdefghij\n");
    FileSource source;
    ASSERT_FALSE(source.open("March.csv"));
    char block[4];
    std::size_t got = 0;
    ASSERT_FALSE(source.read(block, sizeof block, &got));
    // Comes after 4 of the 11 bytes. Growth then brings the total to 16, while a cut to 3 bytes
    // lies before the read position, so the next read gives 0 and the total stays at 4.
    c.change();
    while (got > 0) ASSERT_FALSE(source.read(block, sizeof block, &got));
    // Asked after a read has returned 0, since the byte count is compared with the size only once
    // the end was reached.
    EXPECT_EQ(c.changed, source.changedWhileRead());
  }
}

TEST_F(WindowsFilesTest, FileSourceOpenFailureGivesTheSystemsReason) {
  FileSource source;
  EXPECT_EQ("open missing.csv: " + reason(ERROR_FILE_NOT_FOUND),
            source.open("missing.csv").message());
  // A missing folder has its own code, apart from that of a missing file. The message keeps the
  // slash as the caller wrote it.
  EXPECT_EQ("open missing/March.csv: " + reason(ERROR_PATH_NOT_FOUND),
            source.open("missing/March.csv").message());
}

// The working folder without a backslash at its end, so callers can add one themselves. Only a
// drive's root, such as "C:\", comes with one. A failed call has length 0 and gives an empty
// string.
std::wstring workingFolder() {
  wchar_t buffer[MAX_PATH * 4];
  const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(std::size(buffer)), buffer);
  std::wstring folder(buffer, length);
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  return folder;
}

/// Writes `content` to the file `name` in the working folder by its long
/// form, which reaches a file even where its name is a device's.
void writeByLongForm(const std::wstring& name, const std::string& content) {
  const std::wstring path = L"\\\\?\\" + workingFolder() + L"\\" + name;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  DWORD written = 0;
  WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
}

// Gives "(not there)" for a file that cannot be opened, which keeps it apart from an empty one.
// Reads at most 256 bytes, enough for the short texts used here.
std::string readByLongForm(const std::wstring& name) {
  const std::wstring path = L"\\\\?\\" + workingFolder() + L"\\" + name;
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(not there)";
  char buffer[256];
  DWORD got = 0;
  ReadFile(file, buffer, sizeof buffer, &got, nullptr);
  CloseHandle(file);
  return std::string(buffer, got);
}

// Uses the long form too, because a plain name such as "con.csv" could be taken for the device.
void deleteByLongForm(const std::wstring& name) {
  DeleteFileW((L"\\\\?\\" + workingFolder() + L"\\" + name).c_str());
}

TEST_F(WindowsFilesTest, FileSystemPathIsTheFullPathInTheLongForm) {
  const std::wstring here = workingFolder();
  const std::size_t up = here.find_last_of(L'\\');
  const std::wstring parent = here.substr(0, up);
  struct Case {
    std::string name;
    std::wstring path;
  };
  // In "../x/./../a.csv" the steps go up to the parent, into x, stay there and go back up, which
  // leaves a.csv in the parent. A trailing dot and space are kept, though ordinary path handling
  // strips them. A name already in the long form comes back unchanged, even with its "..".
  const Case cases[] = {
      {"March.csv", L"\\\\?\\" + here + L"\\March.csv"},
      {"con.csv", L"\\\\?\\" + here + L"\\con.csv"},
      {"nul", L"\\\\?\\" + here + L"\\nul"},
      {"sub/COM1.csv", L"\\\\?\\" + here + L"\\sub\\COM1.csv"},
      {"../x/./../a.csv", L"\\\\?\\" + parent + L"\\a.csv"},
      {"trailing. ", L"\\\\?\\" + here + L"\\trailing. "},
      {".", L"\\\\?\\" + here},
      {kUmlaut, L"\\\\?\\" + here + L"\\" + kUmlautWide},
      {"C:\\a\\b\\..\\c.csv", L"\\\\?\\C:\\a\\c.csv"},
      {"\\\\server\\share\\c.csv", L"\\\\?\\UNC\\server\\share\\c.csv"},
      {"\\\\?\\C:\\kept\\..\\as is", L"\\\\?\\C:\\kept\\..\\as is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared as UTF-8 so that a failure prints readable paths.
    EXPECT_EQ(utf8Text(c.path), utf8Text(fileSystemPath(c.name)));
  }
}

TEST_F(WindowsFilesTest, NamesOfDevicesAreReadAndWrittenAsFiles) {
  for (const char* name : {"con.csv", "aux.csv", "COM1.csv", "CONIN$.csv", "nul.csv"}) {
    SCOPED_TRACE(name);
    const std::wstring wide = wideText(name);
    writeByLongForm(wide, "the report\n");
    FileSource source;
    ASSERT_FALSE(source.open(name));
    char buffer[64];
    std::size_t got = 0;
    ASSERT_FALSE(source.read(buffer, sizeof buffer, &got));
    EXPECT_EQ("the report\n", std::string(buffer, got));

    OutputFile file;
    ASSERT_FALSE(file.create(name));
    ASSERT_FALSE(file.write("replaced\n"));
    Error finished = file.finish();
    ASSERT_FALSE(finished) << finished.message();
    EXPECT_EQ("replaced\n", readByLongForm(wide));
    deleteByLongForm(wide);
  }
  OutputFile file;
  ASSERT_FALSE(file.create("con-purchases.csv"));
  ASSERT_FALSE(file.finish());
  std::vector<std::string> names;
  ASSERT_FALSE(listFolder("", &names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"con-purchases.csv"}), names);
}

TEST_F(WindowsFilesTest, AFullPathFitsWhenItAndItsTemporaryFitTheLongForm) {
  // A folder that need not exist, as long as the longest full path allows
  // for "name": the temporary beside it is 22 units longer
  // (".name.rxsplit-abcdefgh.tmp").
  const std::size_t prefix = fileSystemPath("x").size() - 1;  // up to the name
  auto nameOfLength = [&](std::size_t full) {
    std::string name;
    while (prefix + name.size() + 200 < full) name += std::string(199, 'f') + "/";
    return name + std::string(full - prefix - name.size(), 'n');
  };
  struct Case {
    std::size_t fullLength;
    bool fits;
  };
  const Case cases[] = {
      {300, true},
      {kLongestFileSystemPath - 22, true},
      {kLongestFileSystemPath - 21, false},
      {kLongestFileSystemPath + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fullLength);
    const std::string name = nameOfLength(c.fullLength);
    ASSERT_EQ(c.fullLength, fileSystemPath(name).size());
    EXPECT_EQ(c.fits, fullPathFits(name));
  }
}

}  // namespace
}  // namespace rxsplit
