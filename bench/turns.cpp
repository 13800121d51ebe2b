// Times the turns of the game and of its baseline side by side, in small alternate stretches.
//
// Both programs run at once, each with its input through a pipe and its output to /dev/null.
// After a start (SETUP for the game: a new character) and a warming stretch, each is given
// CHUNK lines of LINE in turn, again and again, and the CPU time its main thread spends on
// them is added up: the time between the moment the lines are written and the moment the
// program waits on its input again with nothing left in the pipe. The turns' own time is all
// that is counted (no start, no end, no other thread: the game's audio threads are not its
// turns), and the two programs take their stretches within milliseconds of each other, so a
// machine whose speed comes and goes with the load beside it slows both alike.
//
//   turns [--rounds N] [--lines N] [--chunk N] [--setup FILE] [--line TEXT]
//         -- GAME ARG... -- BASELINE ARG...
//
// Each round starts both programs afresh. Printed, one `name: value` a line: turn_ratio, the
// median over the rounds of the game's time per turn over the baseline's; game_turn_us and
// baseline_turn_us, the medians of each; turn_ratio_spread, the largest ratio of a round less
// the smallest.
//
// Both programs run on one processor, the idlest, and this one on another (see processors): on
// a machine shared with other work, the speed of a processor comes and goes, and differs from
// one to the next, by a tenth and more, but two programs that take turns on the same one meet
// the same.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "median.h"

extern char** environ;

namespace {

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "turns: %s\n", why.c_str());
  std::exit(1);
}

// What the kernel says of a process in /proc/<what>.
std::string proc_text(const std::string& what) {
  std::ifstream in("/proc/" + what);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class program {
 public:
  explicit program(char** argv) : name_(argv[0]) {
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) fail("no pipe");
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, in[0], 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, argv[0], &files, nullptr, argv, environ) != 0)
      fail("cannot start " + name_);
    posix_spawn_file_actions_destroy(&files);
    close(in[0]);
    input_ = in[1];
    task_ = std::to_string(pid_) + "/task/" + std::to_string(pid_);
  }
  program(const program&) = delete;
  program& operator=(const program&) = delete;

  // Gives the program `text` and waits until it has answered all of it: its main thread waits
  // in read() on its standard input again and the pipe is empty. Programs read their input
  // through a buffer, so they read again only once all they hold is answered.
  void answer(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(input_, text.data() + done, text.size() - done);
      if (n <= 0) fail(name_ + " stopped reading its input");
      done += static_cast<std::size_t>(n);
    }
    for (;;) {
      int waiting = 0;
      if (ioctl(input_, FIONREAD, &waiting) != 0) fail("cannot look into the pipe");
      // "0 0x0 ...": in the system call read (0) on file descriptor 0.
      if (waiting == 0 && proc_text(task_ + "/syscall").rfind("0 0x0 ", 0) == 0) return;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) fail(name_ + " ended before its input");
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }

  // Nanoseconds the main thread has run on a processor so far.
  long long cpu_ns() const { return std::atoll(proc_text(task_ + "/schedstat").c_str()); }

  // Ends the input and waits for the program; it must end with status 0.
  void finish() {
    close(input_);
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      fail(name_ + " failed with status " + std::to_string(status));
  }

 private:
  std::string name_;
  pid_t pid_ = 0;
  int input_ = -1;
  std::string task_;
};

// Ticks each processor has been idle so far, by its number (/proc/stat: idle and iowait).
std::vector<long long> idle_ticks() {
  std::vector<long long> idle;
  std::ifstream in("/proc/stat");
  std::string name;
  long long user, nice, system, idle_now, iowait;
  while (in >> name) {
    if (name.rfind("cpu", 0) == 0 && name.size() > 3 &&
        in >> user >> nice >> system >> idle_now >> iowait) {
      const auto n = static_cast<std::size_t>(std::atoi(name.c_str() + 3));
      if (idle.size() <= n) idle.resize(n + 1, 0);
      idle[n] = idle_now + iowait;
    }
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return idle;
}

// Where the programs run: both on one processor (all their threads, from their start), the
// one that was idlest a moment ago, and this program on the next idlest. On a machine shared
// with other work, processors differ in speed from one to the next and from one moment to the
// next; two programs that take turns on one processor meet the same speed.
class processors {
 public:
  static processors choose() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) fail("cannot tell the processors");
    const std::vector<long long> before = idle_ticks();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<long long> after = idle_ticks();
    int idlest = -1, next = -1;
    long long most = -1, second = -1;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (!CPU_ISSET(c, &allowed)) continue;
      const auto i = static_cast<std::size_t>(c);
      const long long idle = i < before.size() && i < after.size() ? after[i] - before[i] : 0;
      if (idle > most) {
        next = idlest, second = most;
        idlest = c, most = idle;
      } else if (idle > second) {
        next = c, second = idle;
      }
    }
    processors p;
    CPU_ZERO(&p.programs_);
    CPU_ZERO(&p.watcher_);
    CPU_SET(idlest, &p.programs_);
    CPU_SET(next >= 0 ? next : idlest, &p.watcher_);
    return p;
  }
  // Before the programs start: what they start with, they keep.
  void for_programs() const { sched_setaffinity(0, sizeof programs_, &programs_); }
  void for_this() const { sched_setaffinity(0, sizeof watcher_, &watcher_); }

 private:
  cpu_set_t programs_, watcher_;
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = 9;
  long lines = 200000, chunk = 5000;
  std::string setup, line = "look\n";
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) fail("usage: turns [options] -- GAME ARG... -- BASELINE ARG...");
    if (option == "--rounds") {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (option == "--lines") {
      lines = std::max(1L, std::atol(argv[++i]));
    } else if (option == "--chunk") {
      chunk = std::max(1L, std::atol(argv[++i]));
    } else if (option == "--line") {
      line = std::string(argv[++i]) + "\n";
    } else if (option == "--setup") {
      std::ifstream in(argv[++i], std::ios::binary);
      if (!in) fail(std::string("cannot read ") + argv[i]);
      setup.assign(std::istreambuf_iterator<char>(in), {});
    } else {
      fail("unknown option " + option);
    }
  }
  char** game = argv + i + 1;
  char** baseline = game;
  while (*baseline != nullptr && std::strcmp(*baseline, "--") != 0) ++baseline;
  if (i >= argc || *game == nullptr || *baseline == nullptr || baseline[1] == nullptr)
    fail("usage: turns [options] -- GAME ARG... -- BASELINE ARG...");
  *baseline++ = nullptr;
  signal(SIGPIPE, SIG_IGN);

  std::string stretch;
  for (long n = 0; n < chunk; ++n) stretch += line;
  std::vector<double> game_ns, baseline_ns, ratios;
  for (int r = 0; r < rounds; ++r) {
    const processors where = processors::choose();
    where.for_programs();
    program g(game), b(baseline);
    where.for_this();
    g.answer(setup);
    b.answer("");
    g.answer(stretch);  // warming: the first stretch pages in and fills the caches
    b.answer(stretch);
    long long spent[2] = {0, 0};
    program* both[2] = {&g, &b};
    long given = 0;
    for (int k = 0; given < lines; ++k, given += chunk) {
      // Each goes first every other time, so that neither always follows the other.
      for (int j = 0; j < 2; ++j) {
        const int who = (j + k) % 2;
        const long long before = both[who]->cpu_ns();
        both[who]->answer(stretch);
        spent[who] += both[who]->cpu_ns() - before;
      }
    }
    g.finish();
    b.finish();
    game_ns.push_back(double(spent[0]) / given);
    baseline_ns.push_back(double(spent[1]) / given);
    ratios.push_back(game_ns.back() / baseline_ns.back());
  }
  const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  std::printf("turn_ratio: %.3f\n", median(ratios));
  std::printf("game_turn_us: %.3f\nbaseline_turn_us: %.3f\n", median(game_ns) / 1e3,
              median(baseline_ns) / 1e3);
  std::printf("turn_ratio_spread: %.3f\n", *high - *low);
  return 0;
}
