// The characters of standard input from the C stream, on a POSIX terminal, pipe or file.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <string>
#if defined(__GLIBC__)
#include <stdio_ext.h>
#endif

#include "console/input_source.h"

namespace input_source {

// Input is taken one character at a time, so each character should cost little. Where the C
// library tells how much output waits in its buffer, an empty buffer that has seen no failed
// write needs no flush; and only the game thread reads standard input and writes standard
// output, so neither needs the stream's lock (the music's thread makes every lock cost more).
namespace {
#if defined(__GLIBC__)
int take() { return getchar_unlocked(); }
bool take_failed() { return ferror_unlocked(stdin); }
void forget_failure() { clearerr_unlocked(stdin); }
#else
int take() { return std::getchar(); }
bool take_failed() { return std::ferror(stdin); }
void forget_failure() { std::clearerr(stdin); }
#endif

int failure = 0;  // why the last EOF came; 0 at the end of input

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// A descriptor that another program left non-blocking (a shell that crashed, a tool that shares
// the terminal) says "try again" where a blocking one would wait: the game waits for it then,
// without spinning. False when even waiting fails.
bool input_comes() {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    if (poll(&in, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

// Standard error as the game found it, for its own lines; -1 where it is not kept.
int kept_error = -1;
}  // namespace

#if defined(__GLIBC__)
bool output_waiting() { return __fpending(stdout) > 0 || ferror_unlocked(stdout); }
bool output_failed() { return ferror_unlocked(stdout); }
#else
bool output_waiting() { return true; }
bool output_failed() { return std::ferror(stdout); }
#endif

// Only the end of input ends the input: a read that a signal interrupted is tried again, one
// that would block waits, and any other failure is told as what it is.
int next_character() {
  for (;;) {
    const int c = take();
    if (c != EOF) return c;
    if (!take_failed()) {
      failure = 0;
      return EOF;
    }
    const int error = errno;
    forget_failure();
    if (error == EINTR || (would_block(error) && input_comes())) continue;
    failure = error != 0 ? error : EIO;
    return EOF;
  }
}

int read_failure() { return failure; }

// A terminal shows each flush at little cost: every read shows the screen.
bool line_typed_ahead() { return false; }

void say(const std::string& line) {
  const int to = kept_error >= 0 ? kept_error : STDERR_FILENO;
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t n = write(to, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // standard error is lost too: nobody is told
    done += std::size_t(n);
  }
}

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
  if (kept_error < 0) kept_error = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
}

}  // namespace input_source
