// Runs a program on a pseudo-terminal of its own, 80 by 24, as its standard input and output.
//
// What this tool reads from its own standard input is typed into the terminal, followed by the
// end of input (Ctrl-D, twice, so that a last line without a line end ends too), and every byte
// the program writes to the terminal is copied to this tool's standard output, untouched: the
// terminal neither echoes what is typed nor turns line ends into CR LF, and a typed CR stays a
// CR. Standard error is left as it is. Ends with the program's status (128 + the signal that
// killed it), or 124 when the program is still running after a minute.
//
//   on_pty PROGRAM [ARGUMENT...]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= std::size_t(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: on_pty PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  std::string typed;
  char buffer[65536];
  for (ssize_t n; (n = read(STDIN_FILENO, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 2;
    typed.append(buffer, std::size_t(n));
  }
  typed += "\x04\x04";

  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  int terminal = -1, program_side = -1;
  if (openpty(&terminal, &program_side, nullptr, nullptr, &size) != 0) {
    std::perror("on_pty: openpty");
    return 2;
  }
  termios modes{};
  tcgetattr(program_side, &modes);
  modes.c_lflag &= ~tcflag_t(ECHO | ECHONL);
  modes.c_oflag &= ~tcflag_t(OPOST);
  modes.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR);
  tcsetattr(program_side, TCSANOW, &modes);

  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    setsid();
    ioctl(program_side, TIOCSCTTY, 0);
    dup2(program_side, STDIN_FILENO);
    dup2(program_side, STDOUT_FILENO);
    close(program_side);
    close(terminal);
    execvp(argv[1], argv + 1);
    std::perror("on_pty: exec");
    _exit(127);
  }
  close(program_side);

  // Typed ahead all at once: the terminal keeps it until the program reads it.
  write_all(terminal, typed.data(), typed.size());

  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int status = 0;
  bool ended = false;
  for (;;) {
    pollfd out{terminal, POLLIN, 0};
    const int ready = poll(&out, 1, 100);
    if (ready > 0) {
      const ssize_t n = read(terminal, buffer, sizeof buffer);
      if (n > 0) {
        write_all(STDOUT_FILENO, buffer, std::size_t(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // EIO: the program and everything it started have let go of the terminal.
      if (ended) break;
    }
    if (!ended && waitpid(child, &status, WNOHANG) == child) ended = true;
    if (ended && ready <= 0) break;  // whatever it wrote has been read
    if (std::chrono::steady_clock::now() > give_up) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      std::fprintf(stderr, "on_pty: %s still ran after a minute\n", argv[1]);
      return 124;
    }
  }
  close(terminal);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
