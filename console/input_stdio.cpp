// The characters of standard input from the C stream, on a POSIX terminal, pipe or file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>
#if defined(__GLIBC__)
#include <stdio_ext.h>
#endif

#include "console/input_source.h"

namespace input_source {

// Input is taken one character at a time, so each character should cost little. Where the C
// library tells how much output waits in its buffer, an empty buffer that has seen no failed
// write needs no flush; and only the game thread reads standard input and writes standard
// output, so neither needs the stream's lock (the music's thread makes every lock cost more).
#if defined(__GLIBC__)
bool output_waiting() { return __fpending(stdout) > 0 || ferror_unlocked(stdout); }
bool output_failed() { return ferror_unlocked(stdout); }
int next_character() { return getchar_unlocked(); }
#else
bool output_waiting() { return true; }
bool output_failed() { return std::ferror(stdout); }
int next_character() { return std::getchar(); }
#endif

// A terminal shows each flush at little cost: every read shows the screen.
bool line_typed_ahead() { return false; }

void keep_standard_places() {
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this stream's own, since those below it are open by now.
    const int stand_in = open("/dev/null", (stream == STDIN_FILENO ? O_WRONLY : O_RDONLY));
    if (stand_in >= 0 && stand_in != stream) {
      dup2(stand_in, stream);
      close(stand_in);
    }
  }
}

}  // namespace input_source
