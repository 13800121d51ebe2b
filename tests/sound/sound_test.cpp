// The real audio engine, heard through SDL's disk driver: libopenmpt's own rendering, or silence.
//
// The process must also leave cleanly and quietly whenever the game leaves (the engine's quit,
// then exit()). Every scenario runs audio_scenario in a child process, because the engine starts
// only once per process.
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "audio_compare.h"
#include "sound/audio_format.h"
#include "xm_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace audio_compare;

// libopenmpt's own rendering of the song file, as the game plays it.
std::vector<float> rendering(const fs::path& song, int rate, std::size_t frames) {
  const std::string bytes = slurp(song);
  return audio_compare::rendering(bytes.data(), bytes.size(), rate, frames);
}

constexpr int game_rate = audio::mixing_rate;

// The two fixture songs: different waves and notes, so one is never mistaken for the other.
const fixture::tune tune_a{fixture::wave::saw, 49, 56};     // C-4, then G-4
const fixture::tune tune_b{fixture::wave::square, 53, 58};  // E-4, then A-4

std::size_t frames_in(int rate, int ms) { return static_cast<std::size_t>(rate) * ms / 1000; }

struct outcome {
  int status = -1;    // the exit status, or -1 when the process did not exit normally
  bool hung = false;  // still running long after it should have ended, so killed
  std::string out, err;
};

// A folder of its own for each test, with the two fixture songs in it.
class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "exile-sound-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    ASSERT_TRUE(fixture::write_file(song_a(), fixture::xm(tune_a)));
    ASSERT_TRUE(fixture::write_file(song_b(), fixture::xm(tune_b)));
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path song_a() const { return dir_ / "a.xm"; }
  fs::path song_b() const { return dir_ / "b.xm"; }
  fs::path output() const { return dir_ / "output.raw"; }

  // The disk driver, writing at its own real-time pace into output().
  std::map<std::string, std::string> disk() const {
    return {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", output().string()}};
  }

  // Runs audio_scenario with the steps, in an environment where the variables that steer the
  // audio are only those given. A run that has not ended after a minute counts as a hang: no
  // scenario takes more than a second or two of sound.
  outcome run(const std::map<std::string, std::string>& audio_env, int rate,
              const std::vector<std::string>& steps) const {
    static const char* const steering[] = {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE",
                                           "SDL_DISKAUDIODELAY", "EXILE_AUDIO_DEBUG"};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      bool steers = false;
      for (const char* name : steering)
        steers |= std::strncmp(*e, name, std::strlen(name)) == 0 && (*e)[std::strlen(name)] == '=';
      if (!steers) env.emplace_back(*e);
    }
    for (const auto& [name, value] : audio_env) env.push_back(name + "=" + value);
    std::vector<std::string> args{AUDIO_SCENARIO, std::to_string(rate)};
    args.insert(args.end(), steps.begin(), steps.end());

    auto pointers = [](std::vector<std::string>& strings) {
      std::vector<char*> p;
      for (auto& s : strings) p.push_back(s.data());
      p.push_back(nullptr);
      return p;
    };
    std::vector<char*> envp = pointers(env), argv = pointers(args);
    const fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";

    const pid_t pid = fork();
    if (pid == 0) {
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(o, STDOUT_FILENO);
      dup2(e, STDERR_FILENO);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    outcome r;
    int wstatus = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > give_up) {
        r.hung = true;
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!r.hung && WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  // Runs the steps on the disk driver and expects a quiet, clean exit; the sound it wrote.
  std::vector<float> heard(int rate, const std::vector<std::string>& steps) const {
    const outcome r = run(disk(), rate, steps);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    return samples_in(output());
  }

  fs::path dir_;
};

// The songs themselves: real modules, different from each other, and stereo as composed, so
// that a mono mix or a change of song shows in what the engine writes.
TEST(FixtureSongs, AreDistinctStereoModules) {
  auto frames = [](const fixture::tune& t, int separation) {
    const std::vector<std::uint8_t> bytes = fixture::xm(t);
    std::ostream quiet(nullptr);
    openmpt::module mod(bytes, quiet);
    EXPECT_EQ(mod.get_metadata("type"), "xm");
    EXPECT_EQ(mod.get_metadata("warnings"), "");
    mod.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, separation);
    std::vector<float> v(2 * 8000);
    mod.read_interleaved_stereo(game_rate, 8000, v.data());
    return v;
  };
  auto stereo = [](const std::vector<float>& v) {
    for (std::size_t i = 0; i < v.size(); i += 2)
      if (v[i] != v[i + 1]) return true;
    return false;
  };
  EXPECT_TRUE(stereo(frames(tune_a, 100)));
  EXPECT_TRUE(stereo(frames(tune_b, 100)));
  EXPECT_FALSE(stereo(frames(tune_a, 0)));
  EXPECT_NE(frames(tune_a, 0), frames(tune_b, 0));
}

// Played long enough to loop (the song is 480 ms), a song sounds exactly as libopenmpt renders
// it, from its first sound to the end of the output, at the game's rate and at another one.
class EngineAtRate : public Engine, public ::testing::WithParamInterface<int> {};

TEST_P(EngineAtRate, PlaysTheSongAsTheDecoderRendersIt) {
  const int rate = GetParam();
  const std::vector<float> out =
      heard(rate, {"load", song_a(), "mono", "0", "play", "0", "sounding", "700"});
  const std::vector<float> ref = rendering(song_a(), rate, frames_of(out));
  const std::size_t start = first_sound(out, 0);
  const std::size_t alike = frames_alike(out, start, ref, first_sound(ref, 0));
  EXPECT_GE(alike, frames_in(rate, 600));
  EXPECT_EQ(start + alike, frames_of(out)) << "differs at frame " << start + alike;
}

INSTANTIATE_TEST_SUITE_P(Rates, EngineAtRate, ::testing::Values(game_rate, 44100),
                         [](const auto& info) { return "At" + std::to_string(info.param); });

TEST_F(Engine, StoppedSongFallsSilent) {
  const std::vector<float> out = heard(game_rate, {"load", song_a(), "mono", "0", "play", "0",
                                                   "sounding", "300", "stop", "0", "audio", "300"});
  const std::vector<float> ref = rendering(song_a(), game_rate, frames_of(out));
  const std::size_t start = first_sound(out, 0);
  const std::size_t end = start + frames_alike(out, start, ref, first_sound(ref, 0));
  EXPECT_GE(end - start, frames_in(game_rate, 200)) << "the song did not play as rendered";
  EXPECT_EQ(first_sound(out, end), frames_of(out)) << "sound after the stop";
  EXPECT_GE(frames_of(out) - end, frames_in(game_rate, 200));
}

// Nothing to hear: the output is not even opened, so the disk driver writes nothing at all.
TEST_F(Engine, MissingSongStaysSilent) {
  const outcome r = run(disk(), game_rate,
                        {"load", (dir_ / "no such song.xm").string(), "mono", "0", "play", "0",
                         "audio", "300", "stop", "0"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "none\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(output())) << "the output opened with nothing to play";
}

// Stop one song and play the next (or the same one again): after the first song's own sound,
// and perhaps a moment of silence, only the next song is heard, from its very beginning.
struct song_change {
  const char* name;
  bool same_song;
};

class EngineSongChange : public Engine, public ::testing::WithParamInterface<song_change> {};

TEST_P(EngineSongChange, OnlyTheNextSongFromItsStart) {
  const std::string next = GetParam().same_song ? "0" : "1";
  const std::vector<float> out =
      heard(game_rate, {"load", song_a(), "load", song_b(), "mono", "0", "mono", "1", "play", "0",
                        "sounding", "300", "stop", "0", "play", next, "sounding", "300"});
  const std::vector<float> first = rendering(song_a(), game_rate, frames_of(out));
  const std::vector<float> second =
      rendering(GetParam().same_song ? song_a() : song_b(), game_rate, frames_of(out));

  const std::size_t start = first_sound(out, 0);
  const std::size_t change = start + frames_alike(out, start, first, first_sound(first, 0));
  EXPECT_GE(change - start, frames_in(game_rate, 200)) << "the first song did not play as rendered";
  const std::size_t restart = first_sound(out, change);
  const std::size_t alike = frames_alike(out, restart, second, first_sound(second, 0));
  EXPECT_GE(alike, frames_in(game_rate, 200));
  EXPECT_EQ(restart + alike, frames_of(out)) << "differs at frame " << restart + alike;
}

INSTANTIATE_TEST_SUITE_P(Changes, EngineSongChange,
                         ::testing::Values(song_change{"AnotherSong", false},
                                           song_change{"TheSameSongAgain", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// start() fails only when the audio system cannot start at all; without any sound device the
// engine runs silent, still loads songs and takes play and stop. Never a word on stderr but the
// one line that says why start() failed.
struct start_case {
  const char* name;
  std::map<std::string, std::string> env;
  int status;         // 1: start() failed, the scenario ends as the game does
  const char* loads;  // what the load printed
};

class EngineStart : public Engine, public ::testing::WithParamInterface<start_case> {};

TEST_P(EngineStart, StartsUnlessTheAudioSystemIsMissing) {
  const start_case& c = GetParam();
  std::map<std::string, std::string> env = c.env;
  if (env.count("SDL_DISKAUDIOFILE")) env["SDL_DISKAUDIOFILE"] = output().string();
  const outcome r =
      run(env, game_rate, {"load", song_a(), "play", "0", "sleep", "100", "stop", "0"});
  EXPECT_FALSE(r.hung);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.loads);
  if (c.status == 0) {
    EXPECT_EQ(r.err, "");
  } else {
    const std::string said = "exile: no sound driver \"" + env.at("SDL_AUDIODRIVER") + "\": ";
    EXPECT_EQ(r.err.substr(0, said.size()), said);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, EngineStart,
    ::testing::Values(
        start_case{"DriverThatIsNotThere", {{"SDL_AUDIODRIVER", "no-such-driver"}}, 1, ""},
        // On a machine without a sound card (like the one these tests were written on) the
        // default drivers find no device and the engine runs silent.
        start_case{"TheMachinesOwnDrivers", {}, 0, "song\n"},
        start_case{"Dummy", {{"SDL_AUDIODRIVER", "dummy"}}, 0, "song\n"},
        // SDL reads the names in any case and tries each of a list until one starts.
        start_case{"NameInOtherCase", {{"SDL_AUDIODRIVER", "DUMMY"}}, 0, "song\n"},
        start_case{"ListWithADriverOfSDLs", {{"SDL_AUDIODRIVER", "no-such-driver,dummy"}}, 0,
                   "song\n"},
        start_case{"ListWithoutOne", {{"SDL_AUDIODRIVER", "no-such-driver,,other"}}, 1, ""},
        start_case{"Disk", {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", ""}}, 0, "song\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// An output that never takes its sound: the disk driver writing into a pipe that nobody opens
// (the loader waits for ever to open it) or that nobody reads (SDL's audio thread waits for ever
// to write). quit() then gives up after its bound and says so, and the scenario ends as the game
// does; with an output that works it says that everything stopped.
struct stuck_case {
  const char* name;
  bool pipe;    // SDL_DISKAUDIOFILE is a pipe, not a file
  bool reader;  // someone holds the pipe open for reading, and never reads
  int status;   // 4: quit() said that the music's threads did not stop
};

class EngineStuckOutput : public Engine, public ::testing::WithParamInterface<stuck_case> {};

TEST_P(EngineStuckOutput, QuitWaitsOnlyABoundedTime) {
  const stuck_case& c = GetParam();
  if (c.pipe) {
    ASSERT_EQ(mkfifo(output().c_str(), 0600), 0);
  }
  const int held = c.reader ? open(output().c_str(), O_RDWR) : -1;  // a reader that never reads
  if (c.reader) {
    ASSERT_GE(held, 0);
  }
  const auto began = std::chrono::steady_clock::now();
  const outcome r = run(disk(), game_rate, {"load", song_a(), "play", "0", "sleep", "500"});
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
  if (held >= 0) close(held);
  EXPECT_FALSE(r.hung);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, "");
  EXPECT_LT(took.count(), 30) << "the scenario waited on its output far beyond the bound";
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, EngineStuckOutput,
    ::testing::Values(stuck_case{"AFile", false, false, 0},
                      stuck_case{"APipeNobodyOpens", true, false, 4},
                      stuck_case{"APipeNobodyReads", true, true, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Loading takes modules and nothing else; loads work with the engine silent too.
TEST_F(Engine, LoadsOnlyModules) {
  const fs::path empty = dir_ / "empty.xm", text = dir_ / "text.xm";
  std::ofstream(empty).close();
  std::ofstream(text) << "Extended Module: but not really\n";
  const outcome r = run({}, game_rate,
                        {"load", song_a(), "load", song_b(), "load", (dir_ / "missing.xm").string(),
                         "load", empty.string(), "load", text.string(), "load", dir_.string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "song\nsong\nnone\nnone\nnone\nnone\n");
  EXPECT_EQ(r.err, "");
}

// The disk driver announces itself in SDL's log when it opens (with the first song to play):
// that reaches stderr only when EXILE_AUDIO_DEBUG asks for it.
struct debug_case {
  const char* name;
  const char* debug;  // nullptr: not set
  bool chatter;
};

class EngineLog : public Engine, public ::testing::WithParamInterface<debug_case> {};

TEST_P(EngineLog, ReachesStderrOnlyWhenDebugging) {
  std::map<std::string, std::string> env = disk();
  if (GetParam().debug != nullptr) env["EXILE_AUDIO_DEBUG"] = GetParam().debug;
  const outcome r = run(env, game_rate, {"load", song_a(), "play", "0", "sounding", "50"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(!r.err.empty(), GetParam().chatter) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Settings, EngineLog,
                         ::testing::Values(debug_case{"Unset", nullptr, false},
                                           debug_case{"Empty", "", false},
                                           debug_case{"Set", "1", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The game ends with the engine's quit and exit() from its own thread while the music plays. At
// any moment the process must end at once with status 0 and nothing on stderr (sanitizer builds
// report races and misuse there). Each moment is tried a few times, on both drivers that run an audio thread.
TEST_F(Engine, ExitWhilePlayingIsClean) {
  const std::vector<std::vector<std::string>> moments = {
      {},  // right after start
      {"load", song_a(), "play", "0"},
      {"load", song_a(), "play", "0", "sleep", "1"},
      {"load", song_a(), "play", "0", "sleep", "7"},
      {"load", song_a(), "play", "0", "sleep", "40"},
      {"load", song_a(), "load", song_b(), "play", "0", "play", "1", "sleep", "60", "stop", "0"},
  };
  const std::map<std::string, std::string> drivers[] = {{{"SDL_AUDIODRIVER", "dummy"}}, disk()};
  for (const auto& driver : drivers) {
    for (const auto& steps : moments) {
      for (int round = 0; round < 3; ++round) {
        const outcome r = run(driver, game_rate, steps);
        std::string what = driver.at("SDL_AUDIODRIVER") + ":";
        for (const auto& s : steps) what += " " + s;
        EXPECT_FALSE(r.hung) << what;
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_EQ(r.err, "") << what;
      }
    }
  }
}

}  // namespace
