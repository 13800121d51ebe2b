// Runs a program again and again and prints the medians of what one run costs.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "median.h"

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

struct run_cost {
  double wall_ms = 0, cpu_ms = 0, prompt_ms = 0, hwm_kb = 0, sound_ms = 0, span_ms = 0;
};

// What a run is to measure besides its whole time.
struct run_options {
  bool prompt = false;        // the time to the prompt, and the memory there
  const char* fifo = nullptr;  // with prompt: the sound pipe
  const char* span = nullptr;  // the text from which the output's span is timed
};



[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "measure: %s\n", why.c_str());
  std::exit(1);
}

double ms_since(clock_type::time_point t0) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

// Reads the program's sound from the pipe until the driver closes it, and notes when the first
// sample that is not silence came (or never, -1).
class sound_listener {
 public:
  explicit sound_listener(std::string fifo) : fifo_(std::move(fifo)) {
    thread_ = std::thread([this] { listen(); });
  }
  ~sound_listener() {
    // A program that never opened its sound leaves the listener waiting in open(): a writer
    // that comes and goes lets it through.
    const int wake = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (wake >= 0) close(wake);
    thread_.join();
  }
  sound_listener(const sound_listener&) = delete;
  sound_listener& operator=(const sound_listener&) = delete;

  // Milliseconds from `t0` to the first sound; waits for it up to a few seconds.
  double first_sound_ms(clock_type::time_point t0) {
    const auto give_up = clock_type::now() + std::chrono::seconds(5);
    while (!heard_.load() && clock_type::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!heard_.load()) fail("the program's sound never came");
    return std::chrono::duration<double, std::milli>(when_ - t0).count();
  }

 private:
  void listen() {
    const int fd = open(fifo_.c_str(), O_RDONLY | O_CLOEXEC);  // waits for the driver to open it
    if (fd < 0) return;
    float buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
      if (heard_.load()) continue;
      for (ssize_t i = 0; i < n / ssize_t(sizeof(float)); ++i) {
        if (buffer[i] == 0.0f) continue;
        when_ = clock_type::now();
        heard_.store(true);
        break;
      }
    }
    close(fd);
  }

  std::string fifo_;
  std::atomic<bool> heard_{false};
  clock_type::time_point when_;
  std::thread thread_;
};

// Reads the output to its end, and times it from the first `text` to its last byte.
double output_span_ms(int fd, const std::string& text) {
  std::string tail;  // the end of what came so far, long enough to find `text` across reads
  bool found = false;
  clock_type::time_point first{}, last{};
  char buffer[1 << 16];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
    last = clock_type::now();
    if (found) continue;
    tail.append(buffer, static_cast<std::size_t>(n));
    if (tail.find(text) != std::string::npos) {
      found = true;
      first = last;
    } else if (tail.size() > text.size()) {
      tail.erase(0, tail.size() - text.size());
    }
  }
  if (!found) fail("\"" + text + "\" never came in the output");
  return std::chrono::duration<double, std::milli>(last - first).count();
}

double peak_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6);
  fail("no VmHWM for the program");
}

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;  // the program stopped reading: it has ended
    done += static_cast<std::size_t>(n);
  }
}

run_cost run_once(char** argv, char** env, const std::string& input, const char* out_path,
                  const run_options& what) {
  const bool prompt = what.prompt, piped = what.prompt || what.span != nullptr;
  int in_pipe[2], out_pipe[2] = {-1, -1};
  if (pipe2(in_pipe, O_CLOEXEC) != 0) fail("no pipe");
  if (piped && pipe2(out_pipe, O_CLOEXEC) != 0) fail("no pipe");
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, in_pipe[0], 0);
  if (piped)
    posix_spawn_file_actions_adddup2(&files, out_pipe[1], 1);
  else
    posix_spawn_file_actions_addopen(&files, 1, out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);

  run_cost cost;
  std::unique_ptr<sound_listener> listener;
  if (what.fifo != nullptr) listener = std::make_unique<sound_listener>(what.fifo);
  const auto t0 = clock_type::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &files, nullptr, argv, env) != 0)
    fail(std::string("cannot start ") + argv[0]);
  posix_spawn_file_actions_destroy(&files);
  close(in_pipe[0]);

  std::thread feeder;
  if (prompt) {
    close(out_pipe[1]);
    std::string seen;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
      if (n <= 0) fail(std::string(argv[0]) + " ended before its prompt");
      seen.append(buffer, static_cast<std::size_t>(n));
      if (seen.size() >= 2 && seen.compare(seen.size() - 2, 2, "> ") == 0) break;
    }
    cost.prompt_ms = ms_since(t0);
    if (listener) cost.sound_ms = listener->first_sound_ms(t0) - cost.prompt_ms;
    // The prompt is written just before the program blocks on its read: a moment later it
    // waits there, and its audio thread has mixed a few buffers of the music.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cost.hwm_kb = peak_kb(pid);
    write_all(in_pipe[1], input);
    close(in_pipe[1]);
    while (read(out_pipe[0], buffer, sizeof buffer) > 0) {
    }
    close(out_pipe[0]);
  } else {
    feeder = std::thread([&] {
      write_all(in_pipe[1], input);
      close(in_pipe[1]);
    });
    if (what.span != nullptr) {
      close(out_pipe[1]);
      cost.span_ms = output_span_ms(out_pipe[0], what.span);
      close(out_pipe[0]);
    }
  }

  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) fail("lost the program");
  listener.reset();  // the driver closed the pipe when the program ended
  cost.wall_ms = ms_since(t0);
  if (feeder.joinable()) feeder.join();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail(std::string(argv[0]) + " failed with status " + std::to_string(status));
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  cost.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
  return cost;
}

}  // namespace

//   measure [--reps N] [--input FILE] [--stdout FILE] [--prompt [--sound] | --span TEXT]
//           -- PROGRAM ARG...
//
// Every run gets FILE (or nothing) on standard input through a pipe; its standard output goes
// to /dev/null or to the --stdout file. Printed, one `name: value` a line:
//   wall_ms     start to end of the process
//   cpu_ms      user and system time of the process, all its threads
//   prompt_ms   start to the prompt, the output ending in "> " (--prompt: the input waits for it)
//   hwm_kb      peak resident memory (VmHWM) a tenth of a second later, while the program waits
//               there with its music playing (--prompt)
//   sound_ms    the prompt to the first sample that is not silence (--sound: the audio goes
//               through SDL's disk driver into a pipe, at the pace of the sound; negative when
//               it came before the prompt)
//   span_ms     the first TEXT in the output to its last byte, the input sent at once (--span):
//               the program's work on its input, without its start and its end
// A run that fails (no prompt, an exit status other than 0) ends it with status 1.
int main(int argc, char** argv) {
  int reps = 1;
  std::string input;
  const char* out_path = "/dev/null";
  bool prompt = false, sound = false;
  const char* span = nullptr;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const std::string option = argv[i];
    if (option == "--prompt") {
      prompt = true;
    } else if (option == "--sound") {
      sound = true;
    } else if (i + 1 < argc && option == "--span") {
      span = argv[++i];
    } else if (i + 1 < argc && option == "--reps") {
      reps = std::max(1, std::atoi(argv[++i]));
    } else if (i + 1 < argc && option == "--stdout") {
      out_path = argv[++i];
    } else if (i + 1 < argc && option == "--input") {
      std::ifstream in(argv[++i], std::ios::binary);
      if (!in) fail(std::string("cannot read ") + argv[i]);
      input.assign(std::istreambuf_iterator<char>(in), {});
    } else {
      fail("unknown option " + option);
    }
  }
  if (i + 1 >= argc || (sound && !prompt) || (prompt && span != nullptr))
    fail("usage: measure [--reps N] [--input FILE] [--stdout FILE] [--prompt [--sound] | --span TEXT] -- PROGRAM ARG...");
  signal(SIGPIPE, SIG_IGN);  // a program that stops reading its input is not our failure

  // With --sound, the program's audio goes to the disk driver, which writes into our pipe.
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!sound || (entry.rfind("SDL_AUDIODRIVER=", 0) != 0 && entry.rfind("SDL_DISKAUDIO", 0) != 0))
      env_strings.push_back(entry);
  }
  std::string fifo_dir, fifo;
  if (sound) {
    char tmpl[] = "/tmp/measure-sound-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) fail("no folder for the sound pipe");
    fifo_dir = tmpl;
    fifo = fifo_dir + "/sound";
    if (mkfifo(fifo.c_str(), 0600) != 0) fail("no sound pipe");
    env_strings.push_back("SDL_AUDIODRIVER=disk");
    env_strings.push_back("SDL_DISKAUDIOFILE=" + fifo);
  }
  std::vector<char*> env;
  for (std::string& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);

  std::vector<double> wall, cpu, to_prompt, hwm, to_sound, spans;
  const run_options what{prompt, sound ? fifo.c_str() : nullptr, span};
  for (int r = 0; r < reps; ++r) {
    const run_cost c = run_once(argv + i + 1, env.data(), input, out_path, what);
    wall.push_back(c.wall_ms);
    cpu.push_back(c.cpu_ms);
    to_prompt.push_back(c.prompt_ms);
    hwm.push_back(c.hwm_kb);
    to_sound.push_back(c.sound_ms);
    spans.push_back(c.span_ms);
  }
  if (sound) {
    unlink(fifo.c_str());
    rmdir(fifo_dir.c_str());
  }
  std::printf("wall_ms: %.3f\ncpu_ms: %.3f\n", median(wall), median(cpu));
  if (prompt) std::printf("prompt_ms: %.3f\nhwm_kb: %.0f\n", median(to_prompt), median(hwm));
  if (sound) std::printf("sound_ms: %.3f\n", median(to_sound));
  if (span != nullptr) std::printf("span_ms: %.3f\n", median(spans));
  return 0;
}
