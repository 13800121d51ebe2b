// The music follows the game: the real exile, on SDL's disk driver at real-time pace, is played
// from the title screen through character creation and the city gate to the credits, with a
// pause at every wait. The sound it wrote must be the title song until creation ends, the
// in-game song until the gate, then the end song through the epilogue and the credits, and
// silence after that. A song that is missing leaves its own stretch silent and no other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <string>
#include <thread>
#include <vector>

#include "audio_compare.h"
#include "xm_fixture.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;
using namespace audio_compare;

constexpr int game_rate = 32000;  // the rate the game mixes at
constexpr int frame_bytes = 2 * sizeof(float);

// The in-game song is an S3M in the game, so its fixture is one too: one looping square cycle
// on the first channel, two notes, a break back to the start after eight rows (480 ms).
std::vector<std::uint8_t> s3m_square(int first_note, int second_note) {
  constexpr int period = 32, rows = 64, break_row = 7;
  std::vector<std::uint8_t> b;
  auto u8 = [&](int v) { b.push_back(static_cast<std::uint8_t>(v)); };
  auto u16 = [&](int v) {
    u8(v & 0xFF);
    u8(v >> 8);
  };
  auto u32 = [&](std::uint32_t v) {
    u16(static_cast<int>(v & 0xFFFF));
    u16(static_cast<int>(v >> 16));
  };
  auto text = [&](const char* s, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) u8(i < std::strlen(s) ? s[i] : 0);
  };
  auto pad_to_16 = [&] { b.resize((b.size() + 15) / 16 * 16, 0); };

  // Laid out as header (96), orders (2), one instrument and one pattern parapointer (4), then
  // at 16-byte boundaries the sample header, the pattern and the sample data.
  constexpr int sample_at = 112, pattern_at = 192;
  text("exile in-game test", 28);
  u8(0x1A);
  u8(16);  // a Scream Tracker 3 module
  u16(0);
  u16(2);       // orders, an even count
  u16(1);       // instruments
  u16(1);       // patterns
  u16(0);       // flags
  u16(0x1320);  // Scream Tracker 3.20: its usual playback rules
  u16(2);       // unsigned samples
  text("SCRM", 4);
  u8(64);         // global volume
  u8(3);          // speed: ticks a row
  u8(125);        // tempo
  u8(0x80 | 48);  // stereo, master volume 48
  u8(0);          // ultra-click removal
  u8(0);          // no pan table
  for (int i = 0; i < 10; ++i) u8(0);
  u8(0);  // channel 1 plays on the left
  for (int i = 1; i < 32; ++i) u8(0xFF);
  u8(0);    // order: pattern 0
  u8(255);  // end of the song
  u16(sample_at / 16);
  u16(pattern_at / 16);
  pad_to_16();

  const int data_at = 256;
  u8(1);  // a sample
  text("", 12);
  u8(0);  // data parapointer, high byte
  u16(data_at / 16);
  u32(period);  // length
  u32(0);       // loop start
  u32(period);  // loop end
  u8(64);       // volume
  u8(0);
  u8(0);  // not packed
  u8(1);  // looping, 8-bit mono
  u32(8363);
  for (int i = 0; i < 12; ++i) u8(0);
  text("square", 28);
  text("SCRS", 4);

  std::vector<std::uint8_t> cells;
  for (int row = 0; row < rows; ++row) {
    const int note = row == 0 ? first_note : row == 4 ? second_note : 0;
    if (note != 0) {
      for (int v : {0x20 | 0x40, note, 1, 64}) cells.push_back(static_cast<std::uint8_t>(v));
    }
    if (row == break_row) {
      for (int v : {0x80, 3, 0}) cells.push_back(static_cast<std::uint8_t>(v));  // C00
    }
    cells.push_back(0);  // end of the row
  }
  u16(static_cast<int>(cells.size()) + 2);
  b.insert(b.end(), cells.begin(), cells.end());
  pad_to_16();
  b.resize(data_at, 0);
  for (int i = 0; i < period; ++i) u8(i < period / 2 ? 128 + 40 : 128 - 40);
  return b;
}

// The three songs under the game's own file names: different waves and notes, so that no one of
// them is ever taken for another.
enum song_id { title, in_game, end_song, songs };

struct song_file {
  const char* path;  // relative to the game's working folder
  std::vector<std::uint8_t> bytes;
  const char* type;  // as libopenmpt names the format
};

const std::array<song_file, songs>& song_files() {
  static const std::array<song_file, songs> files = {{
      {"data/music/title.xm", fixture::xm({fixture::wave::saw, 49, 56}), "xm"},  // C-4, G-4
      {"data/music/In Game Mix.s3m", s3m_square(0x42, 0x47), "s3m"},             // D-4, G-4
      {"data/music/end.xm", fixture::xm({fixture::wave::square, 65, 58}), "xm"},  // E-5, A-4
  }};
  return files;
}

// libopenmpt's own rendering of a fixture song at the game's rate; a mono mix unless asked.
std::vector<float> song_rendering(const std::vector<std::uint8_t>& bytes, std::size_t frames,
                                  int separation = 0) {
  return rendering(bytes.data(), bytes.size(), game_rate, frames, separation);
}

std::size_t frames_in(int ms) { return static_cast<std::size_t>(game_rate) * ms / 1000; }

double ms_of(std::size_t frames) { return 1000.0 * static_cast<double>(frames) / game_rate; }

// The game as a player at a keyboard would run it, with the disk driver for a speaker: input
// typed at chosen moments, the screen read as it comes, the sound file measured in frames.
class game_run {
 public:
  explicit game_run(const fs::path& dir) : audio_(dir / "audio.raw"), err_(dir / "stderr.txt") {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string var = *e;
      if (var.rfind("SDL_", 0) != 0 && var.rfind("EXILE_", 0) != 0) env.push_back(var);
    }
    env.push_back("SDL_AUDIODRIVER=disk");
    env.push_back("SDL_DISKAUDIOFILE=" + audio_.string());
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
    while (waitpid(pid_, &wstatus, WNOHANG) == 0) {
      if (clock_type::now() > give_up) return -1;  // the destructor kills it
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ended_ = true;
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }

  std::vector<float> sound() const {
    return samples_in(audio_);
  }

  std::string errors() const { return slurp(err_); }
  const std::string& screen() const { return screen_; }

 private:
  fs::path audio_, err_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int to_game_ = -1, from_game_ = -1;
  std::string screen_;
  std::size_t seen_ = 0;
};

// The fixtures are real modules of the formats the file names say, stereo as composed (so that
// only a mono mix matches the game's sound), and tell each other apart from their first frames.
TEST(MusicFollowsGameSongs, AreDistinctStereoModulesOfTheirFormats) {
  std::array<std::vector<float>, songs> starts;
  for (int s = 0; s < songs; ++s) {
    const song_file& f = song_files()[s];
    std::ostream quiet(nullptr);
    openmpt::module mod(f.bytes, quiet);
    EXPECT_EQ(mod.get_metadata("type"), f.type) << f.path;
    EXPECT_EQ(mod.get_metadata("warnings"), "") << f.path;
    const std::vector<float> v = song_rendering(f.bytes, frames_in(200));
    EXPECT_LT(first_sound(v, 0), frames_in(5)) << f.path << " starts late";
    const std::vector<float> stereo = song_rendering(f.bytes, frames_in(200), 100);
    bool differ = false;
    for (std::size_t i = 0; i < stereo.size(); i += 2) differ |= stereo[i] != stereo[i + 1];
    EXPECT_TRUE(differ) << f.path << " is mono as composed";
    starts[s].assign(v.begin() + 2 * static_cast<std::ptrdiff_t>(first_sound(v, 0)), v.end());
  }
  for (int a = 0; a < songs; ++a) {
    for (int b = a + 1; b < songs; ++b) {
      EXPECT_LT(frames_alike(starts[a], 0, starts[b], 0), 2u)
          << song_files()[a].path << " sounds like " << song_files()[b].path;
    }
  }
}

// Which song files are on disk, and so which stretches must sound.
struct follow_case {
  const char* name;
  std::array<bool, songs> present;
};

void PrintTo(const follow_case& c, std::ostream* os) { *os << c.name; }

class MusicFollowsGame : public ::testing::TestWithParam<follow_case> {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "exile-follow-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "data" / "music");
    for (int s = 0; s < songs; ++s) {
      if (!GetParam().present[s]) continue;
      ASSERT_TRUE(fixture::write_file((dir_ / song_files()[s].path).string(),
                                      song_files()[s].bytes));
    }
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_P(MusicFollowsGame, EachStretchIsItsOwnSong) {
  // The keys typed in each stretch, as the frames written when each was typed: everything
  // written before was mixed before the game saw that key. The last key of a stretch ends it;
  // the end song has a first one too, the key that leaves the epilogue for the credits.
  std::array<std::size_t, songs> stretch_end{};
  std::size_t epilogue_end = 0;
  game_run game(dir_);
  ASSERT_TRUE(game.started());
  // New game, a human warrior; the title song plays on through the "Press enter" wait.
  game.type("1\n0\n0\n");
  ASSERT_TRUE(game.shows("Press enter to start playing..")) << game.screen();
  ASSERT_TRUE(game.listen(800));
  stretch_end[title] = game.frames_heard();
  game.type("\n");
  // In the city, the in-game song; then straight to the gate.
  ASSERT_TRUE(game.shows("Possible Exits")) << game.screen();
  ASSERT_TRUE(game.listen(800));
  stretch_end[in_game] = game.frames_heard();
  game.type("Wild Harbor\n");
  // The epilogue and then the credits, the end song under both.
  ASSERT_TRUE(game.shows("yours.\n")) << game.screen();
  ASSERT_TRUE(game.listen(500));
  epilogue_end = game.frames_heard();
  game.type("\n");
  ASSERT_TRUE(game.shows("Coming this Winter.\n")) << game.screen();
  ASSERT_TRUE(game.listen(500));
  stretch_end[end_song] = game.frames_heard();
  game.type("\n");
  EXPECT_EQ(game.status(), 0) << game.screen();
  EXPECT_EQ(game.errors(), "");
  ASSERT_FALSE(HasFailure());

  const std::vector<float> out = game.sound();
  const std::size_t total = frames_of(out);
  ASSERT_GE(total, stretch_end[end_song]);
  ASSERT_GT(stretch_end[end_song], epilogue_end);

  // Walk the sound stretch by stretch. A song's stretch starts with its first frame (after
  // the moment the previous stretch ended), matches libopenmpt's rendering from there on at
  // least until its own end moment, and then stops. A missing song's stretch is silence.
  std::size_t at = 0;  // where the previous stretch's sound stopped
  for (int s = 0; s < songs; ++s) {
    const char* path = song_files()[s].path;
    const std::size_t begin = s == 0 ? 0 : stretch_end[s - 1];
    if (!GetParam().present[s]) {
      const std::size_t sound = first_sound(out, at);
      EXPECT_GE(sound, stretch_end[s])
          << path << " is missing, yet something sounds " << ms_of(stretch_end[s] - sound)
          << " ms before its stretch ends";
      at = std::max(at, std::min(sound, stretch_end[s]));
      continue;
    }
    const std::size_t first_key = s == end_song ? epilogue_end : stretch_end[s];
    const std::size_t start = first_sound(out, at);
    ASSERT_LT(start, first_key) << path << " had not started at " << ms_of(first_key) << " ms";
    ASSERT_GE(start, begin) << path << " started before its stretch, at " << ms_of(start)
                            << " ms";
    const std::vector<float> ref = song_rendering(song_files()[s].bytes, total - start + 1);
    const std::size_t stop = start + frames_alike(out, start, ref, first_sound(ref, 0));
    ASSERT_GE(stop, stretch_end[s])
        << path << " was not heard as rendered from " << ms_of(stop) << " ms on; its stretch "
        << ms_of(begin) << " to " << ms_of(stretch_end[s]) << " ms";
    std::cout << "    " << path << ": silence from " << ms_of(at) << " ms, sound "
              << ms_of(start) << " to " << ms_of(stop) << " ms; its stretch " << ms_of(begin)
              << " to " << ms_of(stretch_end[s]) << " ms\n";
    at = stop;
  }
  // Stopped before the exit: nothing after the end song.
  EXPECT_EQ(first_sound(out, at), total)
      << "sound at " << ms_of(first_sound(out, at)) << " ms, after the last stretch";
  std::cout << "    " << ms_of(total) << " ms written in all; epilogue key at "
            << ms_of(epilogue_end) << " ms\n";
}

INSTANTIATE_TEST_SUITE_P(
    SongFiles, MusicFollowsGame,
    ::testing::Values(follow_case{"AllThree", {true, true, true}},
                      follow_case{"TitleMissing", {false, true, true}},
                      follow_case{"InGameMissing", {true, false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
