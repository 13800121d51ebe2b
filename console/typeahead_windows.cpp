// Type-ahead on the Windows console: whether the next line of standard input is there already.
//
// Output reaches the Windows console only through a round trip to the console's own process
// for every flush, dearer than a turn itself. When the next line has been typed ahead (or comes
// from a file), the game answers it before the player could look at the screen, so showing the
// screen before such a read is a round trip that nobody sees; it waits for the first read that
// may wait, a console call or the end.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "console/input_source.h"

namespace input_source {
namespace {

// Standard output and input stay what they were at the start, so what they are is asked once.
const bool output_on_console = [] {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}();

enum class input_kind { disk_file, pipe, other };

input_kind kind_of_input() {
  static const input_kind kind = [] {
    switch (GetFileType(GetStdHandle(STD_INPUT_HANDLE))) {
      case FILE_TYPE_DISK: return input_kind::disk_file;
      case FILE_TYPE_PIPE: return input_kind::pipe;
      default: return input_kind::other;  // the console, whose reads echo and wait; the NUL device
    }
  }();
  return kind;
}

// The runtime reads standard input a buffer at a time (a pipe gives what it holds); the game
// takes it from there one character at a time.
bool line_in_runtime_buffer() {
  return stdin->_cnt > 0 && std::memchr(stdin->_ptr, '\n', stdin->_cnt) != nullptr;
}

// A pipe that holds something gives it without waiting: with nothing held by the runtime, the
// runtime's buffer takes it in and gives the first character back. Where the runtime holds a
// part of a line already, what the pipe holds cannot be looked at without taking it, so the read
// shows the screen, as it would for a part of a line in the pipe: the rest of such a line may be
// still to come, and the read would wait. wine cannot say what a pipe from a Unix shell holds
// (PeekNamedPipe fails there): the read that fills the runtime's buffer shows the screen, and
// the lines that it brings in are typed ahead.
bool line_in_pipe() {
  DWORD held = 0;
  if (!PeekNamedPipe(GetStdHandle(STD_INPUT_HANDLE), nullptr, 0, nullptr, &held, nullptr) ||
      held == 0 || stdin->_cnt > 0)
    return false;
  const int c = std::getc(stdin);
  if (c == EOF) return false;
  std::ungetc(c, stdin);
  return line_in_runtime_buffer();
}

}  // namespace

bool line_typed_ahead() {
  if (!output_on_console) return false;
  switch (kind_of_input()) {
    case input_kind::disk_file: return true;  // read to its end without a wait
    case input_kind::pipe: return line_in_runtime_buffer() || line_in_pipe();
    case input_kind::other: return false;
  }
  return false;
}

}  // namespace input_source
