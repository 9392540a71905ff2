// The console of Windows: raw virtual-terminal modes while a prompt runs,
// everything put back after it, and "^D" when the input is no console or the
// console cannot show a frame.

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/terminalconsole.h"

namespace rxsplit {
namespace {

TEST(WindowsConsoleTest, InputThatIsNoConsoleEndsAtOnce) {
  int in[2];
  ASSERT_EQ(0, _pipe(in, 256, _O_BINARY));  // the write end stays open: a read would block
  int out[2];
  ASSERT_EQ(0, _pipe(out, 256, _O_BINARY));
  {
    TerminalConsole console(in[0], out[1]);
    const std::vector<Key> end = {Key{KeyKind::kEndOfInput, {}}};
    EXPECT_EQ(end, console.readKeys());
    EXPECT_EQ(end, console.readKeys());
    console.write("frame", Console::Cursor::kShown);
    EXPECT_EQ(0u, console.columns());
  }
  char buffer[16] = {};
  EXPECT_EQ(5, _read(out[0], buffer, sizeof buffer));
  EXPECT_STREQ("frame", buffer);
  for (const int fd : {in[0], in[1], out[0], out[1]}) _close(fd);
}

// The process's console, its input and output as descriptors; a process
// that has none gets one where the system can make it.
class WindowsConsoleModeTest : public testing::Test {
 protected:
  void SetUp() override {
    AllocConsole();
    in_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    out_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (!GetConsoleMode(in_, &mode) || !GetConsoleMode(out_, &outMode_)) {
      // Wine without a terminal makes a console that takes no modes.
      GTEST_SKIP() << "no usable console: run the tests in a console window";
    }
    ASSERT_TRUE(SetConsoleMode(in_, kCookedInput));
    inCodePage_ = GetConsoleCP();
    outCodePage_ = GetConsoleOutputCP();
    inFd_ = _open_osfhandle(reinterpret_cast<intptr_t>(in_), _O_RDONLY | _O_BINARY);
    outFd_ = _open_osfhandle(reinterpret_cast<intptr_t>(out_), _O_WRONLY | _O_BINARY);
  }

  void TearDown() override {
    // A descriptor owns its handle and closes it.
    if (inFd_ >= 0) {
      _close(inFd_);
    } else if (in_ != INVALID_HANDLE_VALUE) {
      CloseHandle(in_);
    }
    if (outFd_ >= 0) {
      _close(outFd_);
    } else if (out_ != INVALID_HANDLE_VALUE) {
      CloseHandle(out_);
    }
  }

  static INPUT_RECORD keyEvent(wchar_t c, bool down = true) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.uChar.UnicodeChar = c;
    return record;
  }

  void put(const INPUT_RECORD& record) {
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(in_, &record, 1, &written));
  }

  // As the console puts them in its input: a key press per UTF-16 unit.
  void type(std::wstring_view keys) {
    for (const wchar_t c : keys) put(keyEvent(c));
  }

  static constexpr DWORD kCookedInput =
      ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
  HANDLE in_ = INVALID_HANDLE_VALUE;
  HANDLE out_ = INVALID_HANDLE_VALUE;
  int inFd_ = -1;
  int outFd_ = -1;
  DWORD outMode_ = 0;
  UINT inCodePage_ = 0;
  UINT outCodePage_ = 0;
};

TEST_F(WindowsConsoleModeTest, RawWhileInUseRestoredAfter) {
  {
    TerminalConsole console(inFd_, outFd_);
    console.start();
    DWORD in = 0;
    DWORD out = 0;
    ASSERT_TRUE(GetConsoleMode(in_, &in));
    ASSERT_TRUE(GetConsoleMode(out_, &out));
    EXPECT_EQ(0u, in & kCookedInput);
    EXPECT_EQ(DWORD{ENABLE_VIRTUAL_TERMINAL_INPUT}, in & ENABLE_VIRTUAL_TERMINAL_INPUT);
    EXPECT_EQ(DWORD{ENABLE_VIRTUAL_TERMINAL_PROCESSING}, out & ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    EXPECT_EQ(UINT{CP_UTF8}, GetConsoleCP());
    EXPECT_EQ(UINT{CP_UTF8}, GetConsoleOutputCP());
  }
  DWORD in = 0;
  DWORD out = 0;
  ASSERT_TRUE(GetConsoleMode(in_, &in));
  ASSERT_TRUE(GetConsoleMode(out_, &out));
  EXPECT_EQ(kCookedInput, in & (kCookedInput | ENABLE_VIRTUAL_TERMINAL_INPUT));
  EXPECT_EQ(outMode_, out);
  EXPECT_EQ(inCodePage_, GetConsoleCP());
  EXPECT_EQ(outCodePage_, GetConsoleOutputCP());
}

TEST_F(WindowsConsoleModeTest, KeysOfOneReadComeTogetherWithCtrlCAsAKey) {
  TerminalConsole console(inFd_, outFd_);
  console.start();  // typed in line mode, the keys would wait for Enter
  type(L"y\u00E4\U0001F600\x1b[D\x03\r\x04");
  const std::vector<Key> keys = {
      {KeyKind::kCharacter, "y"},
      {KeyKind::kCharacter, "\xC3\xA4"},
      {KeyKind::kCharacter, "\xF0\x9F\x98\x80"},
      {KeyKind::kLeft, {}},
      {KeyKind::kInterrupt, {}},  // not a control event in raw mode
      {KeyKind::kEnter, {}},
      {KeyKind::kEndOfInput, {}},
  };
  EXPECT_EQ(keys, console.readKeys());
}

TEST_F(WindowsConsoleModeTest, AResizeIsARedrawAndEventsWithoutCharactersAreDropped) {
  TerminalConsole console(inFd_, outFd_);
  console.start();
  put(keyEvent(L'x', false));  // a key released
  put(keyEvent(0));            // a lone Shift
  INPUT_RECORD resize{};
  resize.EventType = WINDOW_BUFFER_SIZE_EVENT;
  resize.Event.WindowBufferSizeEvent.dwSize = {100, 30};
  put(resize);
  EXPECT_EQ(std::vector<Key>{(Key{KeyKind::kRedraw, {}})}, console.readKeys());
  type(L"k");
  EXPECT_EQ(std::vector<Key>{(Key{KeyKind::kCharacter, "k"})}, console.readKeys());
}

// The frames go to an output of each kind; a key waits in the console's
// input, which a prompt that went on would read.
TEST_F(WindowsConsoleModeTest, AFrameThatTheConsoleCannotShowEndsTheInput) {
  enum class Output { kConsole, kConsoleWithoutWriteAccess, kPipeWithoutReader };
  struct Case {
    const char* name;
    Output output;
    std::vector<Key> keys;
  };
  const std::vector<Key> typed = {Key{KeyKind::kCharacter, "y"}};
  const std::vector<Key> ended = {Key{KeyKind::kEndOfInput, {}}};
  const Case cases[] = {
      {"the console", Output::kConsole, typed},
      // Reads its modes as a console does, but a write fails.
      {"the console without write access", Output::kConsoleWithoutWriteAccess, ended},
      // rxsplit | more, more gone: the frame was never on the screen.
      {"a pipe without reader", Output::kPipeWithoutReader, typed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int out = -1;
    switch (c.output) {
      case Output::kConsole:
        out = outFd_;
        break;
      case Output::kConsoleWithoutWriteAccess: {
        const HANDLE readOnly =
            CreateFileW(L"CONOUT$", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, readOnly);
        DWORD mode = 0;
        ASSERT_TRUE(GetConsoleMode(readOnly, &mode));
        out = _open_osfhandle(reinterpret_cast<intptr_t>(readOnly), _O_WRONLY | _O_BINARY);
        break;
      }
      case Output::kPipeWithoutReader: {
        int fds[2];
        ASSERT_EQ(0, _pipe(fds, 256, _O_BINARY));
        _close(fds[0]);
        out = fds[1];
        break;
      }
    }
    ASSERT_GE(out, 0);
    type(L"y");
    {
      TerminalConsole console(inFd_, out);
      console.write("frame\r\n", Console::Cursor::kShown);
      const std::vector<Key> keys = console.readKeys();
      EXPECT_EQ(c.keys, keys);
      if (keys == ended) {
        EXPECT_EQ(ended, console.readKeys());
      }
    }
    if (out != outFd_) _close(out);
    // The key an ended input left unread is not the next case's.
    FlushConsoleInputBuffer(in_);
  }
}

/// The text of the console's row `row` (in its buffer), its trailing spaces
/// cut.
std::wstring rowText(HANDLE out, SHORT row) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return L"(no console)";
  std::wstring text(static_cast<std::size_t>(info.dwSize.X), L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(out, text.data(), static_cast<DWORD>(text.size()), COORD{0, row},
                              &read);
  text.resize(read);
  while (!text.empty() && text.back() == L' ') text.pop_back();
  return text;
}

TEST_F(WindowsConsoleModeTest, FramesLeaveOnlyTheirTextOnTheScreen) {
  {
    TerminalConsole console(inFd_, outFd_);
    console.write("first block\r\nits second row\r\n", Console::Cursor::kHidden);
    // Climbs over both rows, erasing them, and draws one line in their place,
    // styled, then shows the cursor again: as a prompt's last frame does.
    console.write(
        "\x1b[1A\x1b[2K\x1b[1A\x1b[2K\x1b[2K\r\x1b[1m\x1b[32mdone\x1b[0m now\r\n\x1b[?25h",
        Console::Cursor::kShown);
  }
  CONSOLE_SCREEN_BUFFER_INFO info;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(out_, &info));
  const SHORT row = info.dwCursorPosition.Y;
  ASSERT_GE(row, 1);
  EXPECT_EQ(L"done now", rowText(out_, static_cast<SHORT>(row - 1)));
  EXPECT_EQ(L"", rowText(out_, row));
  CONSOLE_CURSOR_INFO cursor{};
  ASSERT_TRUE(GetConsoleCursorInfo(out_, &cursor));
  EXPECT_TRUE(cursor.bVisible);
}

TEST_F(WindowsConsoleModeTest, ColumnsAreTheWindowsWidth) {
  TerminalConsole console(inFd_, outFd_);
  CONSOLE_SCREEN_BUFFER_INFO info;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(out_, &info));
  EXPECT_EQ(static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1),
            console.columns());
}

}  // namespace
}  // namespace rxsplit
