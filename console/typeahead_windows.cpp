// Standard input on Windows, and whether its next line is there already (type-ahead).
//
// Output reaches the Windows console only through a round trip to the console's own process
// for every flush, dearer than a turn itself. When the next line has been typed ahead (or comes
// from a file), the game answers it before the player could look at the screen, so showing the
// screen before such a read is a round trip that nobody sees; it waits for the first read that
// may wait, a console call or the end. To know whether a line is there, the characters read in
// and not yet taken are held here, not in the runtime's stream, which would not say.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <io.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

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

// What the last read of standard input brought and the game has not taken yet. Each read is the
// runtime's own low-level one, which its stream makes too: the same line ends (CR LF as LF) and
// the same end of input (Ctrl-Z), so the game reads exactly what it would read from the stream. A
// pipe gives what it holds, a file a buffer's worth, the console the line typed.
struct read_in {
  char bytes[4096];
  std::size_t taken = 0;
  std::size_t size = 0;
};

read_in held;
int failure = 0;  // why the last read brought nothing: 0 at the end of input, else errno

bool read_more() {
  const int got = _read(0, held.bytes, sizeof held.bytes);
  held.taken = 0;
  held.size = got > 0 ? std::size_t(got) : 0;
  failure = got < 0 ? (errno != 0 ? errno : EIO) : 0;
  return got > 0;
}

bool line_held() {
  return std::memchr(held.bytes + held.taken, '\n', held.size - held.taken) != nullptr;
}

// A pipe that holds something gives it without waiting: with nothing held here, a read takes it
// in. Where a part of a line is held already, what the pipe holds cannot be looked at without
// taking it, so the read shows the screen, as it would for a part of a line in the pipe: the rest
// of such a line may be still to come, and the read would wait. wine cannot say what a pipe from
// a Unix shell holds (PeekNamedPipe fails there): the read that takes it in shows the screen, and
// the lines that it brings in are typed ahead.
bool line_in_pipe() {
  DWORD waiting = 0;
  if (held.taken < held.size ||
      !PeekNamedPipe(GetStdHandle(STD_INPUT_HANDLE), nullptr, 0, nullptr, &waiting, nullptr) ||
      waiting == 0)
    return false;
  return read_more() && line_held();
}

}  // namespace

int next_character() {
  if (held.taken == held.size && !read_more()) return EOF;
  return static_cast<unsigned char>(held.bytes[held.taken++]);
}

bool line_typed_ahead() {
  if (!output_on_console) return false;
  switch (kind_of_input()) {
    case input_kind::disk_file: return true;  // read to its end without a wait
    case input_kind::pipe: return line_held() || line_in_pipe();
    case input_kind::other: return false;
  }
  return false;
}

int read_failure() { return failure; }

// On Windows the standard streams are left as they are, and nothing points standard error
// elsewhere.
void keep_standard_places() {}

void say(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace input_source
