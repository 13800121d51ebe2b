// The music follows the game: each song sounds in its stretch of a whole game, and only there.
//
// The real exile, on SDL's disk driver at real-time pace, is played from the title screen
// through character creation and the city gate to the credits, with a pause at every wait. The
// sound it wrote must be the title song until creation ends, the in-game song until the gate,
// then the end song through the epilogue and the credits, and silence after that. A song that
// is missing leaves its own stretch silent and no other.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <libopenmpt/libopenmpt.hpp>
#include <string>
#include <vector>

#include "audio_compare.h"
#include "game_run.h"
#include "game_songs.h"
#include "xm_fixture.h"

namespace {

using namespace audio_compare;
using namespace game_play;
using namespace game_songs;

// libopenmpt's own rendering of a fixture song at the game's rate; a mono mix unless asked.
std::vector<float> song_rendering(const std::vector<std::uint8_t>& bytes, std::size_t frames,
                                  int separation = 0) {
  return rendering(bytes.data(), bytes.size(), game_rate, frames, separation);
}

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
