// The real exile played as from a keyboard, for the tests that follow the whole game.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio_compare.h"
#include "sound/audio_format.h"

namespace game_play {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr int game_rate = audio::mixing_rate;
constexpr int frame_bytes = audio::frame_bytes;

inline std::size_t frames_in(int ms) { return static_cast<std::size_t>(game_rate) * ms / 1000; }

inline double ms_of(std::size_t frames) { return 1000.0 * static_cast<double>(frames) / game_rate; }

// The game as a player at a keyboard would run it: input typed at chosen moments, the screen
// read as it comes. By default the disk driver is its speaker, and the sound file is measured in
// frames; other settings give it another (SDL's, the sound libraries' and the game's own
// variables of the test's environment never reach it, and a setting replaces the test's
// variable of the same name).
class game_run {
 public:
  explicit game_run(const fs::path& dir)
      : game_run(dir, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir / "audio.raw").string()}) {}

  game_run(const fs::path& dir, const std::vector<std::string>& settings)
      : audio_(dir / "audio.raw"), err_(dir / "stderr.txt") {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string var = *e;
      bool theirs = false;
      for (const char* prefix : {"SDL_", "EXILE_", "PULSE_"}) theirs |= var.rfind(prefix, 0) == 0;
      for (const std::string& s : settings)  // a setting replaces the variable of its name
        theirs |= var.rfind(s.substr(0, s.find('=') + 1), 0) == 0;
      if (!theirs) env.push_back(var);
    }
    env.insert(env.end(), settings.begin(), settings.end());
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = EXILE_BINARY;
#ifdef EXILE_RUNNER  // the Windows build, played under wine by a runner given the game's path
    std::string runner = EXILE_RUNNER;
    char* argv[] = {runner.data(), program.data(), nullptr};
#else
    char* argv[] = {program.data(), nullptr};
#endif

    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that dies takes its game with it
      const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0 || chdir(dir.c_str()) != 0) _exit(126);
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      close(err);
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_game_ = in[1];
    from_game_ = out[0];
    fcntl(from_game_, F_SETFL, O_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);  // a game that died early must fail the test, not end it
  }

  ~game_run() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (to_game_ >= 0) close(to_game_);
    if (from_game_ >= 0) close(from_game_);
  }

  game_run(const game_run&) = delete;
  game_run& operator=(const game_run&) = delete;

  bool started() const { return pid_ > 0 && to_game_ >= 0; }
  pid_t pid() const { return pid_; }

  void type(const std::string& keys) {
    ASSERT_EQ(write(to_game_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Waits until the screen shows `text` (after what was waited for last): the game has done
  // everything that comes before it and waits for input. A minute is far beyond any slow machine.
  bool shows(const std::string& text) {
    const auto give_up = clock_type::now() + std::chrono::minutes(1);
    for (;;) {
      const std::size_t at = screen_.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (clock_type::now() > give_up) return false;
      pollfd p{from_game_, POLLIN, 0};
      poll(&p, 1, 50);
      char buffer[4096];
      const ssize_t got = read(from_game_, buffer, sizeof buffer);
      if (got > 0) screen_.append(buffer, static_cast<std::size_t>(got));
      if (got == 0) return false;  // the game closed its output: it has ended
    }
  }

  // The frames the disk driver has written so far.
  std::size_t frames_heard() const {
    struct stat st {};
    return stat(audio_.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) / frame_bytes
                                           : 0;
  }

  // Lets `ms` more milliseconds of sound reach the file. False when it stops growing. The output
  // opens with the first song that sounds: until then there is no file, and only time passes.
  bool listen(int ms) const {
    if (!fs::exists(audio_)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      return true;
    }
    const std::size_t target = frames_heard() + frames_in(ms);
    const auto give_up = clock_type::now() + std::chrono::minutes(1);
    while (frames_heard() < target) {
      if (clock_type::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // Waits for the game to end by itself; its exit status, or -1 when it hung (it is killed then)
  // or was killed by a signal.
  int status() {
    const auto give_up = clock_type::now() + std::chrono::minutes(1);
    int wstatus = 0;
    while (wait4(pid_, &wstatus, WNOHANG, &usage_) == 0) {
      if (clock_type::now() > give_up) return -1;  // the destructor kills it
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ended_ = true;
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }

  std::vector<float> sound() const {
    return audio_compare::samples_in(audio_);
  }

  // The processor time the game used, in seconds, once status() has seen it end.
  double cpu_seconds() const {
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage_.ru_utime) + seconds(usage_.ru_stime);
  }

  std::string errors() const { return audio_compare::slurp(err_); }
  const std::string& screen() const { return screen_; }

 private:
  fs::path audio_, err_;
  pid_t pid_ = -1;
  bool ended_ = false;
  rusage usage_{};
  int to_game_ = -1, from_game_ = -1;
  std::string screen_;
  std::size_t seen_ = 0;
};

}  // namespace game_play
