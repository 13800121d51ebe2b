// The music through a real sound server, as on a desktop: PulseAudio with a null sink, recorded.
//
// The real exile plays on SDL's pulseaudio driver into a server of the test's own, whose
// monitor is recorded. The server is started with its own folders for everything it keeps (run
// it through tests/sound/in_own_folder, which removes them and any server left behind however
// the test ends). It runs at its own default rate and sample format, not the game's: the sound
// arrives resampled and converted, so it is compared by shape (see matches), not frame by frame.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_compare.h"
#include "game_run.h"
#include "game_songs.h"
#include "xm_fixture.h"

namespace {

using namespace game_play;
using namespace game_songs;

// ------------------------------------------------------------------ processes of the test

// Starts a program with the test's environment and `settings` added, its output to `out` (or
// nowhere); it dies with the test. Its process id, or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& settings,
            const fs::path& out) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (const std::string& s : settings) putenv(strdup(s.c_str()));
  std::freopen("/dev/null", "r", stdin);
  std::freopen(out.empty() ? "/dev/null" : out.c_str(), "w", stdout);
  std::freopen(out.empty() ? "/dev/null" : (out.string() + ".err").c_str(), "w", stderr);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(strdup(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

int wait_for(pid_t pid) {
  int wstatus = 0;
  if (waitpid(pid, &wstatus, 0) != pid) return -1;
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

bool on_path(const char* program) {
  return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

// The processor time a running process has used so far, in seconds (from /proc).
double cpu_seconds_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t after_name = stat.rfind(')');
  if (after_name == std::string::npos) return -1;
  std::istringstream fields(stat.substr(after_name + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);  // utime and stime
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A PulseAudio server of the test's own: its runtime folder, home and configuration lie in
// `dir`, clients find it only by the settings it gives them and never start one of their own,
// and it plays into a null sink "out" whose monitor can be recorded.
class sound_server {
 public:
  explicit sound_server(const fs::path& dir) : dir_(dir) {
    fs::create_directories(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(dir_ / "home" / ".config" / "pulse");
    std::ofstream(dir_ / "home" / ".config" / "pulse" / "client.conf") << "autospawn = no\n";
  }

  ~sound_server() {
    stop_recording();
    kill_server();
  }

  sound_server(const sound_server&) = delete;
  sound_server& operator=(const sound_server&) = delete;

  // What a client needs to reach this server, and only this one.
  std::vector<std::string> settings() const {
    return {"HOME=" + (dir_ / "home").string(), "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
            "XDG_CONFIG_HOME=" + (dir_ / "home" / ".config").string(),
            "PULSE_SERVER=unix:" + (dir_ / "run" / "pulse" / "native").string()};
  }

  // Starts the server and waits until it answers; false when it does not within 20 seconds.
  // No real-time or raised priority: the machine is shared.
  bool start() {
    server_ = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                     "--realtime=no", "--high-priority=no", "--log-target=stderr",
                     "--load=module-null-sink sink_name=out", "--load=module-native-protocol-unix"},
                    settings(), dir_ / "pulseaudio.out");
    const auto give_up = clock_type::now() + std::chrono::seconds(20);
    while (clock_type::now() < give_up) {
      if (wait_for(spawn({"pactl", "info"}, settings(), {})) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The server dies at once, as when it crashes: its clients lose it mid-stream.
  void kill_server() {
    if (server_ <= 0) return;
    kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
    server_ = -1;
  }

  // Records what reaches the sink, at the game's rate as float stereo, until stop_recording.
  // False when no sound comes within 20 seconds.
  bool record() {
    recorder_ = spawn({"parec", "-d", "out.monitor", "--raw", "--format=float32le",
                       "--rate=" + std::to_string(game_rate), "--channels=2", "--latency-msec=20"},
                      settings(), recording());
    return wait_for_frames(frames_in(100));
  }

  // parec writes its last buffers when it is interrupted.
  void stop_recording() {
    if (recorder_ <= 0) return;
    kill(recorder_, SIGINT);
    waitpid(recorder_, nullptr, 0);
    recorder_ = -1;
  }

  std::size_t frames_recorded() const {
    struct stat st {};
    return stat(recording().c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) / frame_bytes
                                                : 0;
  }

  // Waits until `frames` more frames than now are recorded: they pass at the sink's own pace.
  bool listen(int ms) const { return wait_for_frames(frames_recorded() + frames_in(ms)); }

  std::vector<float> sound() const { return audio_compare::samples_in(recording()); }

 private:
  fs::path recording() const { return dir_ / "recording.raw"; }

  bool wait_for_frames(std::size_t frames) const {
    const auto give_up = clock_type::now() + std::chrono::seconds(20);
    while (frames_recorded() < frames) {
      if (clock_type::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  fs::path dir_;
  pid_t server_ = -1;
  pid_t recorder_ = -1;
};

// ------------------------------------------------------------------ comparing the sound

// The left channel of a stretch of recorded frames (the game plays a mono mix).
std::vector<float> left(const std::vector<float>& stereo, std::size_t from, std::size_t to) {
  std::vector<float> v;
  to = std::min(to, stereo.size() / 2);
  for (std::size_t i = from; i < to; ++i) v.push_back(stereo[2 * i]);
  return v;
}

double rms(const std::vector<float>& v) {
  double sum = 0;
  for (float x : v) sum += static_cast<double>(x) * x;
  return v.empty() ? 0 : std::sqrt(sum / static_cast<double>(v.size()));
}

// Every fixture song loops after 480 ms; a window of the recording lies somewhere in a loop.
constexpr int loop_ms = 480;
constexpr int window_ms = 200;
constexpr int windows_per_stretch = 3;

// libopenmpt's rendering of the song at the game's rate (a mono mix, its left channel), long
// enough for a window at any offset within one loop.
const std::vector<float>& reference(song_id s) {
  static std::array<std::vector<float>, songs> made;
  if (made[s].empty()) {
    const song_file& f = song_files()[s];
    const std::size_t frames = frames_in(loop_ms + window_ms);
    made[s] = left(audio_compare::rendering(f.bytes.data(), f.bytes.size(), game_rate, frames), 0,
                   frames);
  }
  return made[s];
}

// How alike the recorded `window` is to the song: the best normalised correlation of the window
// with the song's rendering, over every offset within one loop of the song, from 1 (the same
// shape at some loudness) down.
double likeness(const std::vector<float>& window, song_id s) {
  const std::vector<float>& ref = reference(s);
  const std::size_t n = window.size();
  double window_energy = 0, energy = 0;  // of the window, and of the rendering under it
  for (std::size_t i = 0; i < n; ++i) {
    window_energy += static_cast<double>(window[i]) * window[i];
    energy += static_cast<double>(ref[i]) * ref[i];
  }
  double best = 0;
  for (std::size_t lag = 0; lag + n <= ref.size() && lag < frames_in(loop_ms); ++lag) {
    double dot = 0;
    for (std::size_t i = 0; i < n; ++i) dot += static_cast<double>(window[i]) * ref[lag + i];
    if (energy > 0 && window_energy > 0)
      best = std::max(best, dot / std::sqrt(window_energy * energy));
    if (lag + n < ref.size())  // the rendering under the window moves on by one frame
      energy += static_cast<double>(ref[lag + n]) * ref[lag + n] -
                static_cast<double>(ref[lag]) * ref[lag];
  }
  return best;
}

// Whether a stretch of the recording is the song `s`. The sink runs at its own rate and format:
// the game's 32 kHz float mix reaches it resampled and converted to 16 bits, and comes back
// resampled to 32 kHz, delayed by the server's latency and at the sink's volume. What that
// changes (a little of the highest harmonics, the quantisation, the loudness, the offset) leaves
// a correlation above 0.9 with the right song's rendering; each other song, and silence or
// noise, stays far below it (the three songs are different waves on different notes). On a busy
// machine the server may let a buffer go by, and a window that holds the gap matches less well:
// so the song must match in at least one of a few windows spread over its stretch, and no
// window may be taken for another song.
constexpr double same_song = 0.9;
constexpr double loud_enough = 0.01;  // the fixtures' RMS is about ten times this

void expect_song(const std::vector<float>& stretch_sound, song_id s, const char* stretch) {
  const std::size_t n = frames_in(window_ms);
  ASSERT_GE(stretch_sound.size(), n) << stretch << ": too little recorded";
  double own = 0, loudest = 0;
  for (int k = 0; k < windows_per_stretch; ++k) {
    const std::size_t from = (stretch_sound.size() - n) * static_cast<std::size_t>(k) /
                             (windows_per_stretch - 1);
    const std::vector<float> w(stretch_sound.begin() + static_cast<std::ptrdiff_t>(from),
                               stretch_sound.begin() + static_cast<std::ptrdiff_t>(from + n));
    std::array<double, songs> like{};
    for (int other = 0; other < songs; ++other) like[other] = likeness(w, song_id(other));
    std::cout << "    " << stretch << ", window " << k + 1 << ": RMS " << rms(w)
              << ", likeness to the title song " << like[title] << ", in-game " << like[in_game]
              << ", end " << like[end_song] << "\n";
    own = std::max(own, like[s]);
    loudest = std::max(loudest, rms(w));
    for (int other = 0; other < songs; ++other) {
      if (other == s) continue;
      EXPECT_LT(like[other], same_song)
          << stretch << ", window " << k + 1 << " sounds like " << song_files()[other].path;
    }
  }
  EXPECT_GT(loudest, loud_enough) << stretch << " is silent";
  EXPECT_GT(own, same_song) << stretch << " is not " << song_files()[s].path;
}

void expect_silence(const std::vector<float>& window, const char* stretch) {
  ASSERT_FALSE(window.empty()) << stretch << ": nothing recorded";
  float loudest = 0;
  for (float x : window) loudest = std::max(loudest, std::fabs(x));
  EXPECT_LT(loudest, 1e-4f) << stretch << " is not silent";
}

// ------------------------------------------------------------------ the game

// The sound takes the server's latency to reach the recording: a stretch is judged from this
// long after it began, and a song still sounding this long after its stretch has ended fails.
constexpr int latency_allowance_ms = 400;

class SoundServer : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"pulseaudio", "pactl", "parec"})
      if (!on_path(program)) GTEST_SKIP() << program << " is missing (tools/setup test)";
    std::string tmpl = (fs::temp_directory_path() / "exile-server-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "play" / "data" / "music");
    for (int s = 0; s < songs; ++s)
      ASSERT_TRUE(fixture::write_file((dir_ / "play" / song_files()[s].path).string(),
                                      song_files()[s].bytes));
    server_ = std::make_unique<sound_server>(dir_ / "server");
  }

  void TearDown() override {
    server_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::vector<std::string> game_settings() const {
    std::vector<std::string> s = server_->settings();
    s.push_back("SDL_AUDIODRIVER=pulseaudio");
    // Under LeakSanitizer, what SDL's PulseAudio backend leaves behind is not the game's.
    const char* lsan = std::getenv("LSAN_OPTIONS");
    s.push_back(std::string("LSAN_OPTIONS=") + (lsan != nullptr ? lsan : "") +
                ":print_suppressions=0:suppressions=" + PULSE_SUPPRESSIONS);
    return s;
  }

  fs::path dir_;
  std::unique_ptr<sound_server> server_;
};

TEST_F(SoundServer, EachSongIsHeardInItsStretch) {
  ASSERT_TRUE(server_->start());
  ASSERT_TRUE(server_->record());
  std::array<std::size_t, songs> begin{}, end{};
  game_run game(dir_ / "play", game_settings());
  ASSERT_TRUE(game.started());
  begin[title] = server_->frames_recorded();
  game.type("1\n0\n0\n");
  ASSERT_TRUE(game.shows("Press enter to start playing..")) << game.screen();
  ASSERT_TRUE(server_->listen(1500));
  end[title] = begin[in_game] = server_->frames_recorded();
  game.type("\n");
  ASSERT_TRUE(game.shows("Possible Exits")) << game.screen();
  ASSERT_TRUE(server_->listen(1500));
  end[in_game] = begin[end_song] = server_->frames_recorded();
  game.type("Wild Harbor\n");
  ASSERT_TRUE(game.shows("yours.\n")) << game.screen();
  ASSERT_TRUE(server_->listen(1500));
  game.type("\n");
  ASSERT_TRUE(game.shows("Coming this Winter.\n")) << game.screen();
  end[end_song] = server_->frames_recorded();
  game.type("\n");
  EXPECT_EQ(game.status(), 0) << game.screen();
  EXPECT_EQ(game.errors(), "");
  const std::size_t ended = server_->frames_recorded();
  ASSERT_TRUE(server_->listen(1000));
  server_->stop_recording();

  const std::vector<float> heard = server_->sound();
  const char* names[songs] = {"the title stretch", "the in-game stretch", "the end stretch"};
  for (int s = 0; s < songs; ++s)
    expect_song(left(heard, begin[s] + frames_in(latency_allowance_ms), end[s]), song_id(s),
                names[s]);
  expect_silence(left(heard, ended + frames_in(latency_allowance_ms), heard.size() / 2),
                 "the time after the game ended");
}

TEST_F(SoundServer, GamePlaysOnSilentWhenTheServerDies) {
  ASSERT_TRUE(server_->start());
  ASSERT_TRUE(server_->record());
  game_run game(dir_ / "play", game_settings());
  ASSERT_TRUE(game.started());
  game.type("1\n0\n0\n\n");
  ASSERT_TRUE(game.shows("Possible Exits")) << game.screen();
  const std::size_t in_city = server_->frames_recorded();
  ASSERT_TRUE(server_->listen(1000));
  server_->stop_recording();
  // The game was playing through this server: the in-game song reached it.
  expect_song(left(server_->sound(), in_city + frames_in(latency_allowance_ms),
                   server_->frames_recorded()),
              in_game, "the in-game stretch before the server died");

  server_->kill_server();
  // Left waiting at the epilogue for a few seconds, the game must not spin: a loop that keeps
  // trying a dead connection would take a whole core. Decoding takes a few per cent (more
  // under the sanitizers); half a core is far from both.
  game.type("Wild Harbor\n");
  ASSERT_TRUE(game.shows("yours.\n")) << game.screen();
  const double cpu_before = cpu_seconds_of(game.pid());
  const auto wall_before = clock_type::now();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double cpu_used = cpu_seconds_of(game.pid()) - cpu_before;
  const double wall = std::chrono::duration<double>(clock_type::now() - wall_before).count();
  std::cout << "    " << cpu_used << " s of processor time in " << wall
            << " s of waiting after the server died\n";
  EXPECT_LT(cpu_used, 0.5 * wall) << "the game keeps a core busy after its server died";
  game.type("\n");
  ASSERT_TRUE(game.shows("Coming this Winter.\n")) << game.screen();
  game.type("\n");
  EXPECT_EQ(game.status(), 0) << game.screen();
  EXPECT_EQ(game.errors(), "");
}

TEST_F(SoundServer, WithoutAServerTheGameRunsSilent) {
  // No server is started: the pulseaudio driver finds nothing at the address it is given.
  game_run game(dir_ / "play", game_settings());
  ASSERT_TRUE(game.started());
  game.type("1\n0\n0\n\nWild Harbor\n\n\n");
  EXPECT_TRUE(game.shows("Coming this Winter.\n")) << game.screen();
  EXPECT_EQ(game.status(), 0) << game.screen();
  EXPECT_EQ(game.errors(), "");
  // The whole log of a start-up, as the transcripts have it.
  EXPECT_EQ(audio_compare::slurp(dir_ / "play" / "debug"), audio_compare::slurp(STARTUP_LOG));
}

}  // namespace
