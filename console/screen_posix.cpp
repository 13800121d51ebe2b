// The screen device on a POSIX terminal, made with the standard terminal control sequences.
//
// When standard output is no terminal (a pipe or a file), or a dumb one that shows text only,
// every call does nothing, so no control sequence ever lands in a transcript or on such a
// screen.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <stdio_ext.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

#include "console/screen.h"
#include "console/terminal_sequences.h"

namespace screen {
namespace {

bool takes_sequences() {
  return isatty(STDOUT_FILENO) == 1 && sequences::takes_sequences(std::getenv("TERM"));
}

// Asked once: standard output and its terminal stay what they were when the game started, and
// every console operation asks, twice or three times a turn.
bool on_terminal() {
  static const bool terminal = takes_sequences();
  return terminal;
}

// What the terminal shows, kept to show it again after the game was stopped and continued
// (Ctrl-Z, then fg), when the shell has written over it: everything written out since the last
// clear. To know what goes out, the game's output goes out only when the console writes it out
// (write_out: before every read that may wait, after every control sequence, at the end),
// never a line at a time as the C library does on a terminal: standard output gets a buffer of
// ours, larger than any screen of the game, and std::cout a stream buffer that writes into the
// C stream and writes out through the console when the game flushes it. A screen goes to the
// terminal in one write. Set up before main, before anything is written, when standard output
// is a terminal that takes control sequences; not on a pipe, a file or a dumb terminal, which
// cannot be cleared to show a screen again.
char output_buffer[64 * 1024];

// Never destroyed: the last output goes out after every destructor of ours (std::cout's own
// flush at exit among them), and the interrupts' thread may look at it at any moment.
struct shown_screen {
  std::mutex lock;                  // what is shown, and the writing out that adds to it
  std::string text;                 // all that was written out since the last clear
  std::uint16_t attributes = 7;     // the colours in force at the last clear
  std::atomic<bool> colours_changed{false};  // since the start: they are set again first
};
shown_screen& shown = *new shown_screen;

int write_out_and_keep();

class written_through : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return std::fputc(c, stdout) == EOF ? traits_type::eof() : c;
  }
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    return std::streamsize(std::fwrite(text, 1, std::size_t(n), stdout));
  }
  int sync() override { return write_out_and_keep() == 0 ? 0 : -1; }
};

#if defined(__GLIBC__)
const bool keeps_shown = [] {
  if (!takes_sequences() || std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer) != 0)
    return false;
  std::cout.rdbuf(new written_through);  // never destroyed, as above
  return true;
}();
std::size_t waiting_output() { return std::min(__fpending(stdout), sizeof output_buffer); }
#else
// Without a C library that tells what its stream holds, nothing is kept.
const bool keeps_shown = false;
std::size_t waiting_output() { return 0; }
#endif

// What the C stream holds, not yet written out: after every write-out the stream starts again at
// its buffer's beginning.
int write_out_and_keep() {
  if (!keeps_shown) return std::fflush(stdout);
  const std::lock_guard<std::mutex> lock(shown.lock);
  const std::size_t waiting = waiting_output();
  // A screen that keeps growing without a clear (a program that never clears) is kept no
  // longer than a terminal could show it.
  if (shown.text.size() + waiting > (1u << 20)) shown.text.clear();
  shown.text.append(output_buffer, waiting);
  return std::fflush(stdout);
}

// A clear starts what is shown anew: what the C stream holds from before it goes out first.
void forget_shown(std::uint16_t attributes) {
  if (!keeps_shown) return;
  write_out_and_keep();
  const std::lock_guard<std::mutex> lock(shown.lock);
  shown.text.clear();
  shown.attributes = attributes;
}

void emit(const std::string& sequence) {
  std::fputs(sequence.c_str(), stdout);
  write_out_and_keep();
}

// Writes `bytes` to the terminal behind standard output without ever waiting for it, and without
// the C stream, whose lock the game's thread holds while its own write waits: for the way out
// of an interrupt, which must end the game also when the terminal does not read (Ctrl-S, a
// stalled connection). The terminal is opened anew for it, a non-blocking description of its
// own, so that standard output, which the game shares with the shell, stays as it was. What
// the terminal cannot take at once is left.
void write_without_waiting(const std::string& bytes) {
  if (bytes.empty()) return;
  int tty = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    char name[256];
    if (ttyname_r(STDOUT_FILENO, name, sizeof name) != 0) return;
    tty = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return;
  }
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(tty, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += std::size_t(n);
  }
  close(tty);
}

sequences::changes changed;

// At exit, on the game's own thread, after everything it wrote: through the C stream.
void restore_terminal() {
  if (on_terminal()) emit(changed.put_back());
}

// The first change also sees to it that the terminal gets its own back at exit.
sequences::changes& change() {
  static const bool registered = std::atexit(restore_terminal) == 0;
  (void)registered;
  return changed;
}

// No terminal shows more than this, however large a window it reports (up to 65535 by 65535):
// a clear, which blanks the cells it counts, must never flood one with gigabytes of blanks.
constexpr unsigned short largest_side = 1000;

cell terminal_size() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
    return {80, 24};
  return {std::int16_t(std::min(ws.ws_col, largest_side)),
          std::int16_t(std::min(ws.ws_row, largest_side))};
}

// Asks the terminal where its cursor is (a cursor position report). A terminal that does not
// answer within a short time leaves the cursor at the top-left corner. The answer comes in
// behind whatever the player has typed and the game has not read yet, and reading up to it
// would swallow those keys: with keys waiting, the terminal is not asked.
cell ask_cursor() {
  cell at;
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return at;
  termios saved{};
  if (tcgetattr(tty, &saved) == 0) {
    termios raw = saved;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(tty, TCSANOW, &raw);
    write_out_and_keep();
    // Counted with the line editing off, so that a line typed only in part counts too.
    int waiting = 0;
    const bool keys_waiting = ioctl(tty, FIONREAD, &waiting) != 0 || waiting > 0;
    if (!keys_waiting && write(tty, "\x1b[6n", 4) == 4) {
      std::string answer;
      pollfd pfd{tty, POLLIN, 0};
      char ch = 0;
      while (answer.size() < 32 && poll(&pfd, 1, 200) > 0 && read(tty, &ch, 1) == 1) {
        answer += ch;
        if (ch == 'R') break;
      }
      int row = 0, col = 0;
      const auto start = answer.find("\x1b[");
      if (start != std::string::npos && std::sscanf(answer.c_str() + start, "\x1b[%d;%dR", &row, &col) == 2) {
        at.x = std::int16_t(col - 1);
        at.y = std::int16_t(row - 1);
      }
    }
    tcsetattr(tty, TCSANOW, &saved);
  }
  close(tty);
  return at;
}

class terminal final : public device {
 public:
  bool info(buffer_info& out) override {
    if (!on_terminal()) return false;
    reported_size_ = terminal_size();
    out = sequences::terminal_buffer(reported_size_, attributes_);
    return true;
  }

  bool cursor(cell& at) override {
    if (!on_terminal()) return false;
    at = ask_cursor();
    return true;
  }

  // A clear asks for the size once: its count of cells comes from the size that info() gave
  // it, and that is the size against which the count says whether it covers the screen.
  void fill_blank(std::uint32_t count, cell first) override {
    if (!on_terminal()) return;
    const cell size = reported_size_.x > 0 ? reported_size_ : terminal_size();
    if (sequences::clears(first, count, size)) forget_shown(attributes_);
    emit(sequences::blank(first, count, size));
  }

  // The top-left corner, where every clear sends the cursor, lies on a terminal of any size.
  void move_cursor(cell to) override {
    const bool home = to.x == 0 && to.y == 0;
    if (on_terminal() && (home || sequences::within(to, terminal_size()))) emit(sequences::move_to(to));
  }

  void set_attribute(std::uint16_t attributes) override {
    if (!on_terminal()) return;
    attributes_ = attributes;
    change().colours();
    shown.colours_changed = true;
    emit(sequences::colours(attributes));
  }

  void set_cursor(std::uint32_t height_percent, bool visible) override {
    if (!on_terminal()) return;
    change().cursor();
    emit(sequences::cursor(height_percent, visible));
  }

  void set_window(rect window) override {
    if (!on_terminal()) return;
    const int cols = window.right - window.left + 1, rows = window.bottom - window.top + 1;
    if (cols > 0 && rows > 0) emit(sequences::window_size(cols, rows));
  }

  int write_out() override { return write_out_and_keep(); }

 private:
  std::uint16_t attributes_ = 7;
  cell reported_size_;  // the size that info() last gave; none before the first
};

}  // namespace

void put_back() {
  if (on_terminal()) write_without_waiting(changed.put_back());
}

// What a clear showed (the colours then in force, where the game has changed any), and all that
// was written out after it.
void show_again() {
  if (!keeps_shown) return;
  const std::unique_lock<std::mutex> lock(shown.lock, std::try_to_lock);
  if (!lock.owns_lock()) return;
  write_without_waiting((shown.colours_changed ? sequences::colours(shown.attributes) : "") +
                        shown.text);
}

device& platform() {
  static terminal* const instance = new terminal;  // never destroyed: used up to the last exit
  return *instance;
}

}  // namespace screen
