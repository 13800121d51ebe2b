// The real game on a pseudo-terminal of the test's own, in what a terminal can do to it: a
// descriptor that another program left non-blocking, a terminal that takes no more output
// (Ctrl-S, a stalled connection), a stop and a continue (Ctrl-Z, fg), a window reported far
// larger than any screen, and a terminal that goes away while the game waits on it.
//
// The terminal neither echoes what is typed nor turns line ends into CR LF, so that on a dumb
// terminal (TERM=dumb) the game's whole output is byte for byte what a pipe gets: the
// transcript cases' own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

const fs::path transcripts = fs::path(EXILE_SOURCE_DIR) / "tests" / "transcripts";

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes as a test message shows them: control characters escaped.
std::string shown(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    if (c == '\n') out += "\\n\n";
    else if (c == '\x1b') out += "\\e";
    else if (static_cast<unsigned char>(c) < 32) out += "^" + std::string(1, char(c + 64));
    else out += c;
  }
  return out;
}

struct surroundings {
  const char* term = "dumb";
  unsigned short columns = 80, rows = 24;
  bool input_non_blocking = false;  // standard input's own description left non-blocking
  bool hangup_ignored = false;      // started ignoring SIGHUP, as under nohup
};

// A game started on a terminal of its own in a fresh folder with the transcripts' picture and
// the songs, silent (SDL's dummy driver). Whatever it writes is read at every step, so that it
// never waits on the terminal unless the test stops the terminal's output.
class game_on_pty {
 public:
  explicit game_on_pty(const surroundings& s = {}) {
    folder_ = fs::temp_directory_path() / ("exile-pty-" + std::to_string(getpid()) + "-" +
                                           std::to_string(counter_++));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "data" / "pictures");
    fs::copy_file(transcripts / "title.pic", folder_ / "data" / "pictures" / "title.pic");
    fs::create_directory_symlink(fs::path(EXILE_SOURCE_DIR) / "data" / "music",
                                 folder_ / "data" / "music");
    winsize size{};
    size.ws_col = s.columns;
    size.ws_row = s.rows;
    int program_side = -1;
    if (openpty(&master_, &program_side, nullptr, nullptr, &size) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return;
    }
    termios modes{};
    tcgetattr(program_side, &modes);
    modes.c_lflag &= ~tcflag_t(ECHO | ECHONL);
    modes.c_oflag &= ~tcflag_t(OPOST);
    modes.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON);
    tcsetattr(program_side, TCSANOW, &modes);
    const std::string side_name = ptsname(master_);
    std::fflush(nullptr);
    pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // gone with the test, however the test ends
      close(master_);
      setsid();
      ioctl(program_side, TIOCSCTTY, 0);
      int input = program_side;
      if (s.input_non_blocking) input = open(side_name.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY);
      dup2(input, STDIN_FILENO);
      dup2(program_side, STDOUT_FILENO);
      const int errors = open((folder_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(errors, STDERR_FILENO);
      for (int fd = 3; fd < 64; ++fd) close(fd);
      if (s.hangup_ignored) signal(SIGHUP, SIG_IGN);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      if (chdir(folder_.c_str()) != 0) _exit(126);
      setenv("TERM", s.term, 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      unsetenv("EXILE_AUDIO_DEBUG");
      execl(EXILE_PROGRAM, "exile", static_cast<char*>(nullptr));
      _exit(127);
    }
    program_side_ = program_side;  // kept: the terminal's output is stopped through it
  }

  ~game_on_pty() {
    if (running()) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    if (master_ >= 0) close(master_);
    if (program_side_ >= 0) {
      tcflow(program_side_, TCOON);
      close(program_side_);
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  game_on_pty(const game_on_pty&) = delete;
  game_on_pty& operator=(const game_on_pty&) = delete;

  pid_t pid = -1;
  int status = -1;     // as waitpid gives it, once the game has ended
  std::string output;  // everything read from the terminal

  std::string errors() const { return file_text(folder_ / "err"); }

  // Reads until the output holds `text` after what it held at `from`; false after `limit`.
  bool wait_for(const std::string& text, std::size_t from = 0, std::chrono::seconds limit = 20s) {
    const auto until = clock_type::now() + limit;
    while (output.find(text, from) == std::string::npos) {
      if (clock_type::now() > until || !read_for(100ms)) return false;
    }
    return true;
  }

  void type(const std::string& text) {
    ASSERT_EQ(write(master_, text.data(), text.size()), ssize_t(text.size()));
  }

  // Reads until the game has ended; false when it still runs after `limit`.
  bool ends_within(std::chrono::seconds limit) {
    const auto until = clock_type::now() + limit;
    while (running()) {
      if (clock_type::now() > until) return false;
      read_for(20ms);
    }
    while (read_for(0ms)) {
    }
    return true;
  }

  // The terminal takes no more output, as after Ctrl-S: the game's next write waits.
  void stop_output() { ASSERT_EQ(tcflow(program_side_, TCOOFF), 0); }

  void close_terminal() {
    close(master_);
    master_ = -1;
  }

  // Whether the game's own thread sleeps (in a read, a poll or a write that waits) rather than
  // runs, each of `times` looks a few milliseconds apart.
  bool sleeps_throughout(int times) {
    const std::string stat = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat";
    for (int i = 0; i < times; ++i) {
      const std::string line = file_text(stat);
      const std::size_t after_name = line.rfind(')');
      if (after_name == std::string::npos || line.compare(after_name, 3, ") S") != 0) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  // Stops the game and waits until it has stopped; false when it does not within seconds.
  bool stops() {
    kill(pid, SIGSTOP);
    for (int tries = 0; tries < 500; ++tries) {
      int got = 0;
      const pid_t changed = waitpid(pid, &got, WNOHANG | WUNTRACED);
      if (changed == pid) return WIFSTOPPED(got);
      if (changed < 0) return false;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  bool running() {
    if (pid <= 0 || status != -1) return false;
    int got = 0;
    if (waitpid(pid, &got, WNOHANG) == pid) {
      status = got;
      return false;
    }
    return true;
  }

 private:
  // Takes what the game wrote within `wait`; false when nothing came. Reading stops at a bound
  // far beyond any game's output, so that a game that floods the terminal fails.
  bool read_for(std::chrono::milliseconds wait) {
    if (master_ < 0) {
      std::this_thread::sleep_for(wait);
      return false;
    }
    pollfd from{master_, POLLIN, 0};
    if (poll(&from, 1, int(wait.count())) <= 0) return false;
    char bytes[65536];
    const ssize_t n = read(master_, bytes, sizeof bytes);
    if (n <= 0) return false;  // EIO: the game and all it started have let go of the terminal
    if (output.size() < flood) output.append(bytes, std::size_t(n));
    return true;
  }

  static constexpr std::size_t flood = std::size_t(16) << 20;
  static inline int counter_ = 0;
  fs::path folder_;
  int master_ = -1;
  int program_side_ = -1;
};

const std::string menu_prompt = "\t\t3: Exit Game\n\n> ";

// A terminal that another program left non-blocking: every read finds nothing at first, and the
// game waits for the player, asleep, rather than taking that for the end of input. Then it
// plays the whole walk to the gate as through a pipe.
TEST(GameOnPty, ANonBlockingTerminalWaitsForThePlayer) {
  surroundings s;
  s.input_non_blocking = true;
  game_on_pty game(s);
  ASSERT_TRUE(game.wait_for(menu_prompt)) << shown(game.output);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(game.running()) << "the game took a read that would block for the end of input";
  EXPECT_TRUE(game.sleeps_throughout(10)) << "the game spins while it waits";
  game.type(file_text(transcripts / "story" / "gate_by_shortest_walk.in"));
  ASSERT_TRUE(game.ends_within(20s));
  EXPECT_TRUE(WIFEXITED(game.status) && WEXITSTATUS(game.status) == 0) << game.status;
  EXPECT_EQ(game.output, file_text(transcripts / "story" / "gate_by_shortest_walk.out"));
  EXPECT_EQ(game.errors(), "");
}

// The terminal goes away while the game, which ignores the hang-up, waits on it: its read fails
// (EIO), which is no end of input. The game says so and ends with status 1, whichever read it
// waited in.
struct waiting_read {
  const char* what;
  std::string typed;   // what brings the game to the read
  std::string shows;   // what it shows last before it waits there
};

const waiting_read waiting_reads[] = {
  {"at the title menu", "", menu_prompt},
  {"at a command", "1\n1\n1\n\n", "Possible Exits: North \n\n> "},
  {"at a story's wait", "1\n1\n1\n\nNorth\n", "must leave this city.\n"},
};

TEST(GameOnPty, ATerminalThatGoesAwayIsNoEndOfInput) {
  for (const waiting_read& at : waiting_reads) {
    surroundings s;
    s.hangup_ignored = true;
    game_on_pty game(s);
    ASSERT_TRUE(game.wait_for(menu_prompt)) << at.what;
    game.type(at.typed);
    ASSERT_TRUE(game.wait_for(at.shows)) << at.what << ": " << shown(game.output);
    std::this_thread::sleep_for(100ms);
    game.close_terminal();
    ASSERT_TRUE(game.ends_within(20s)) << at.what;
    EXPECT_TRUE(WIFEXITED(game.status) && WEXITSTATUS(game.status) == 1)
        << at.what << ": status " << game.status;
    EXPECT_EQ(game.errors(), "exile: cannot read standard input: Input/output error\n") << at.what;
  }
}

// The terminal takes no more output (Ctrl-S, a connection that stalled) while the game writes a
// screen; an interrupt must still end it, by that interrupt, within moments: the game's thread
// waits in its write for good, so the way out may wait for nothing of it. Also when that write
// is the last screen of an ending that the game's thread had begun.
struct stopped_case {
  const char* what;
  std::string typed;         // what brings the game to the moment
  std::string shows;         // what it shows then, before the terminal stops
  std::string typed_after;   // typed once the terminal's output is stopped: a screen to write
};

const stopped_case stopped_cases[] = {
  {"writing a screen", "", menu_prompt, "1\n"},
  {"writing the last screen of the dead end", "1\n1\n1\n\nNorth\n\nEast\nNorth\n\nWest\n",
   "garbage your death proved it to be!\n", "\n"},
};

TEST(GameOnPty, AnInterruptEndsTheGameWhileTheTerminalTakesNoOutput) {
  for (const stopped_case& c : stopped_cases) {
    for (const int interrupt : {SIGINT, SIGTERM}) {
      const std::string what = std::string(c.what) + ", " + strsignal(interrupt);
      surroundings s;
      s.term = "xterm";
      game_on_pty game(s);
      ASSERT_TRUE(game.wait_for(menu_prompt)) << what;
      game.type(c.typed);
      ASSERT_TRUE(game.wait_for(c.shows)) << what << ": " << shown(game.output);
      std::this_thread::sleep_for(100ms);
      game.stop_output();
      game.type(c.typed_after);
      std::this_thread::sleep_for(300ms);
      ASSERT_TRUE(game.running()) << what << ": the game ended before the interrupt";
      kill(game.pid, interrupt);
      ASSERT_TRUE(game.ends_within(10s)) << what << ": the interrupt did not end the game";
      EXPECT_TRUE(WIFSIGNALED(game.status) && WTERMSIG(game.status) == interrupt)
          << what << ": status " << game.status;
      EXPECT_EQ(game.errors(), "") << what;
    }
  }
}

// Stopped (Ctrl-Z) and continued (fg), the game shows its screen again, over whatever the shell
// wrote meanwhile: exactly what it showed since its last clear, the clear first, up to the
// prompt it waits at.
struct stop_moment {
  const char* what;
  std::string typed;
  std::string shows;
};

const stop_moment stop_moments[] = {
  {"at the title, which no clear comes before", "", menu_prompt},
  {"in the city after a refused direction", "1\n1\n1\n\nEast\n", "Cannot go that way!\n"},
  {"at a story's wait", "1\n1\n1\n\nNorth\n", "must leave this city.\n"},
};

TEST(GameOnPty, AfterAStopTheScreenIsShownAgain) {
  for (const stop_moment& at : stop_moments) {
    surroundings s;
    s.term = "xterm";
    game_on_pty game(s);
    ASSERT_TRUE(game.wait_for(menu_prompt)) << at.what;
    game.type(at.typed);
    ASSERT_TRUE(game.wait_for(at.shows)) << at.what;
    std::this_thread::sleep_for(100ms);
    const std::size_t before = game.output.size();
    const std::size_t clear = game.output.rfind("\x1b[2J");
    const std::string screen = game.output.substr(clear == std::string::npos ? 0 : clear);
    // SIGSTOP, as Ctrl-Z stops the game: the terminal's own stop would be thrown away here,
    // where the game leads a session of its own and no shell of that session waits for it.
    ASSERT_TRUE(game.stops()) << at.what;
    kill(game.pid, SIGCONT);
    game.wait_for(at.shows, before, 10s);
    EXPECT_EQ(shown(game.output.substr(before)), shown(screen)) << at.what;
    game.type(at.typed.empty() ? "3\n" : "\nQuit\n");
    ASSERT_TRUE(game.ends_within(20s)) << at.what;
    EXPECT_TRUE(WIFEXITED(game.status) && WEXITSTATUS(game.status) == 0)
        << at.what << ": status " << game.status;
    EXPECT_EQ(game.errors(), "") << at.what;
  }
}

// A window reported far larger than any terminal shows (65535 columns by 32767 rows) is cleared
// as any other, not with gigabytes of blanks.
TEST(GameOnPty, AHugeWindowIsClearedWithoutFloodingIt) {
  surroundings s;
  s.term = "xterm";
  s.columns = 65535;
  s.rows = 32767;
  game_on_pty game(s);
  ASSERT_TRUE(game.wait_for(menu_prompt));
  game.type("1\n1\n1\n\nNorth\n\nQuit\n");
  ASSERT_TRUE(game.ends_within(60s)) << "the game did not end";
  EXPECT_TRUE(WIFEXITED(game.status) && WEXITSTATUS(game.status) == 0) << game.status;
  EXPECT_LT(game.output.size(), std::size_t(1) << 20);
  EXPECT_NE(game.output.find("must leave this city."), std::string::npos);
  EXPECT_EQ(game.errors(), "");
}

}  // namespace
