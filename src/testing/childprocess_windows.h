#pragma once

// Runs the test program itself again, on one of its disabled tests, as a
// process of its own: for tests of what happens when a process ends in the
// middle (killed, stopped by a console event). Windows only.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "port/windowsapi.h"
#include "process/signals.h"
#include "testing/eventually.h"

namespace rxsplit {

/// Runs the test `test` (with its suite, "Suite.DISABLED_Name") of this
/// program in the working folder, with the variables `environment` set, its
/// standard streams on NUL (its report would only repeat the caller's), and
/// a console of its own when `ownConsole` (a console event it sends then
/// reaches it alone). Its exit code, 99 when it could not start.
inline DWORD runThisProgramOn(const std::string& test,
                              const std::vector<std::pair<std::string, std::string>>& environment,
                              bool ownConsole = false) {
  wchar_t program[32768];
  const DWORD length = GetModuleFileNameW(nullptr, program, 32768);
  EXPECT_GT(length, 0u);
  std::wstring commandLine = L"\"" + std::wstring(program, length) +
                             L"\" --gtest_also_run_disabled_tests --gtest_filter=" + wideText(test);
  for (const auto& [name, value] : environment) {
    SetEnvironmentVariableW(wideText(name).c_str(), wideText(value).c_str());
  }
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE nothing =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherited, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nothing;
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                     ownConsole ? CREATE_NEW_CONSOLE : 0, nullptr, nullptr, &startup, &process);
  CloseHandle(nothing);
  for (const auto& [name, value] : environment) {
    SetEnvironmentVariableW(wideText(name).c_str(), nullptr);
  }
  EXPECT_TRUE(started);
  if (!started) return 99;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 99;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

/// Sends Ctrl-C to the console of this process (and of every process on it)
/// and waits until its handler waits for the steps held (fatalSignalWaiting
/// answers true; see process/signals.h): a Ctrl-C that came during the step
/// in hand. False when none came within ten seconds.
inline bool pressCtrlC() {
  if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) return false;
  return eventually([] { return fatalSignalWaiting(); });
}

}  // namespace rxsplit
