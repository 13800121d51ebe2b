// Interrupts on the Windows console, taken by a console control handler.
//
// Windows calls the handler on a thread of its own for each event, which is where the way out
// runs.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>

#include "console/conio.h"
#include "console/screen.h"

namespace {

void (*the_ending)(int) = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      the_ending(static_cast<int>(event));  // does not return
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

// A program started with Ctrl-C ignored gets no CTRL_C_EVENT at all, so what it was started
// ignoring stays ignored without a check here.
void catch_interrupts(void (*ending)(int interrupt)) {
  the_ending = ending;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

// TerminateProcess rather than ExitProcess, here and below: the music's threads may still be
// inside the sound drivers, in the middle of loading one of their DLLs, and ExitProcess would
// wait for the lock that such a thread holds, for ever, before it tells the DLLs of the end.
void die_of_interrupt(int) {
  screen::put_back();
  // The status that a console program ended by Ctrl-C has on Windows.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  ExitProcess(STATUS_CONTROL_C_EXIT);  // not reached
}

void leave_at_once(int status) {
  std::fflush(stdout);
  screen::put_back();
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));  // not reached
}
