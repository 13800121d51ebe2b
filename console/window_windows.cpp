// The game's console window on Windows: its title, and an error kept on screen until the player
// has read it, in a window that would close with the game.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <iterator>
#include <string>

#include "console/conio.h"

namespace {

// Windows made the console for the game alone when the game is the only process attached to it:
// after a double-click on exile.exe, or a shortcut to it. Such a window closes the moment the
// game ends. A console that was there before (cmd, PowerShell, Windows Terminal) has its shell
// attached too, and stays open after the game.
bool console_of_its_own() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

// While the error waits, Ctrl-C, Ctrl-Break or the window's close button mean the player has
// seen it: the game ends at once, as it was ending, with its status. This handler comes last,
// so Windows calls it before the game's own, which would wait for the way out already taken.
int waiting_status = 0;

BOOL WINAPI on_console_event(DWORD) {
  leave_at_once(waiting_status);  // does not return
  return TRUE;
}

}  // namespace

void name_the_window() { SetConsoleTitleW(L"exile"); }

void keep_error_on_screen(int status) {
  if (status == 0 || !console_of_its_own()) return;
  // The player answers in the window itself; when standard input is a file or a pipe, something
  // else drives the game and nobody may be there to press Enter.
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (in == nullptr || in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) return;
  // The reason (on standard error) first, then the prompt after it, on the window itself
  // whatever standard output and error were made.
  std::fflush(stdout);
  std::fflush(stderr);
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return;
  const std::wstring prompt = L"\nexile has ended with an error (exit status " +
                              std::to_wstring(status) + L"). Press Enter to close this window.";
  DWORD written = 0;
  WriteConsoleW(out, prompt.data(), DWORD(prompt.size()), &written, nullptr);
  CloseHandle(out);
  // Keys pressed before the prompt (a line typed ahead, a paste) must not close the window
  // before anyone has read it. A line read as the console reads lines, echoed, until Enter; a
  // read that fails or ends without one ends the wait too.
  waiting_status = status;
  SetConsoleCtrlHandler(on_console_event, TRUE);
  FlushConsoleInputBuffer(in);
  SetConsoleMode(in, ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  wchar_t line[256];
  DWORD got = 0;
  while (ReadConsoleW(in, line, DWORD(std::size(line)), &got, nullptr) && got > 0) {
    if (std::wmemchr(line, L'\n', got) != nullptr || std::wmemchr(line, L'\r', got) != nullptr)
      break;
  }
  SetConsoleMode(in, mode);
}
