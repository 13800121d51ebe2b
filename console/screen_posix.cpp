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

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/screen.h"
#include "console/terminal_sequences.h"

namespace screen {
namespace {

// Asked once: standard output and its terminal stay what they were when the game started, and
// every console operation asks, twice or three times a turn.
bool on_terminal() {
  static const bool terminal =
      isatty(STDOUT_FILENO) == 1 && sequences::takes_sequences(std::getenv("TERM"));
  return terminal;
}

void emit(const std::string& sequence) {
  std::fputs(sequence.c_str(), stdout);
  std::fflush(stdout);
}

sequences::changes changed;

void restore_terminal() {
  if (on_terminal()) emit(changed.put_back());
}

// The first change also sees to it that the terminal gets its own back at exit.
sequences::changes& change() {
  static const bool registered = std::atexit(restore_terminal) == 0;
  (void)registered;
  return changed;
}

cell terminal_size() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
    return {80, 24};
  return {std::int16_t(ws.ws_col), std::int16_t(ws.ws_row)};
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
    std::fflush(stdout);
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
    if (on_terminal())
      emit(sequences::blank(first, count, reported_size_.x > 0 ? reported_size_ : terminal_size()));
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

 private:
  std::uint16_t attributes_ = 7;
  cell reported_size_;  // the size that info() last gave; none before the first
};

}  // namespace

void put_back() { restore_terminal(); }

device& platform() {
  static terminal* const instance = new terminal;  // never destroyed: used up to the last exit
  return *instance;
}

}  // namespace screen
