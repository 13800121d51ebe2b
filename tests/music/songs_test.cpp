// The three songs as the game plays them: libopenmpt at the game's mixing rate, a mono mix.
#include <libopenmpt/libopenmpt.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sound/audio_format.h"

namespace {

struct Song {
  const char* file;
  const char* type;
  const char* name;  // for the test's name
};

const Song songs[] = {
    {"title.xm",        "xm",  "title"},
    {"In Game Mix.s3m", "s3m", "in_game"},
    {"end.xm",          "xm",  "end"},
};

// Names the song in test output instead of dumping its bytes.
void PrintTo(const Song& song, std::ostream* out) { *out << song.file; }

constexpr int rate = audio::mixing_rate;
constexpr double checked = 30.0;   // seconds rendered by the playing tests

class SongTest : public testing::TestWithParam<Song> {
 protected:
  void SetUp() override {
    std::string path = std::string(EXILE_MUSIC_DIR) + "/" + GetParam().file;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "cannot open " << path;
    bytes_.assign(std::istreambuf_iterator<char>(in), {});
    module_ = std::make_unique<openmpt::module>(bytes_.data(), bytes_.size(), log_);
    module_->set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, 0);
  }

  // Renders the next second; returns the interleaved stereo frames.
  std::vector<float> second() {
    std::vector<float> frames(2 * rate);
    std::size_t got = module_->read_interleaved_stereo(rate, rate, frames.data());
    frames.resize(2 * got);
    return frames;
  }

  std::vector<char> bytes_;
  std::ostringstream log_;  // outlives the module, which logs into it
  std::unique_ptr<openmpt::module> module_;
};

TEST_P(SongTest, LoadsAsItsOwnFormatWithoutWarnings) {
  EXPECT_EQ(module_->get_metadata("type"), GetParam().type);
  EXPECT_EQ(module_->get_metadata("warnings"), "");
}

TEST_P(SongTest, LastsHalfAMinuteBeforeItLoops) {
  EXPECT_GE(module_->get_duration_seconds(), checked);
}

// Melody, bass and percussion each have channels of their own, so at least three channels
// must be heard. A channel counts once its level has risen above a whisper.
TEST_P(SongTest, AtLeastThreeChannelsPlay) {
  std::set<int> heard;
  const int block = rate / 100;
  std::vector<float> frames(2 * block);
  for (int done = 0; done < checked * rate; done += block) {
    ASSERT_GT(module_->read_interleaved_stereo(rate, block, frames.data()), 0u) << "ended at frame " << done;
    for (int c = 0; c < module_->get_num_channels(); ++c)
      if (module_->get_current_channel_vu_mono(c) > 0.05f) heard.insert(c);
  }
  EXPECT_GE(heard.size(), 3u);
}

// No second of the first half minute may fall silent (a gap in the music), and no sample may
// reach full scale (clipping).
TEST_P(SongTest, FirstHalfMinuteIsNeitherSilentNorClipping) {
  for (int s = 0; s < checked; ++s) {
    std::vector<float> frames = second();
    ASSERT_EQ(frames.size(), 2u * rate) << "ended in second " << s;
    double sum = 0, peak = 0;
    for (float v : frames) {
      sum += static_cast<double>(v) * v;
      peak = std::max(peak, std::fabs(static_cast<double>(v)));
    }
    double rms = std::sqrt(sum / frames.size());
    EXPECT_GT(rms, 0.005) << "silent in second " << s;
    EXPECT_LT(peak, 0.99) << "clips in second " << s;
  }
}

INSTANTIATE_TEST_SUITE_P(Music, SongTest, testing::ValuesIn(songs),
                         [](const testing::TestParamInfo<Song>& info) { return std::string(info.param.name); });

}  // namespace
