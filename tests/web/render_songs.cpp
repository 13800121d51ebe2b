// Renders songs with this machine's libopenmpt as the game plays them, for the web music test.
//
// Each song's first SECONDS at RATE frames a second (looping, a mono mix) go as one channel of
// float samples into OUT_DIR/<song file's name>.f32.
//
//   web_song_renderings RATE SECONDS OUT_DIR SONG...
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "audio_compare.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s RATE SECONDS OUT_DIR SONG...\n", argv[0]);
    return 2;
  }
  const int rate = std::atoi(argv[1]);
  const auto frames = static_cast<std::size_t>(rate) * static_cast<std::size_t>(std::atoi(argv[2]));
  const std::filesystem::path out_dir = argv[3];
  for (int i = 4; i < argc; ++i) {
    const std::filesystem::path song = argv[i];
    const std::string bytes = audio_compare::slurp(song);
    const std::vector<float> both =
        audio_compare::rendering(bytes.data(), bytes.size(), rate, frames);
    std::vector<float> left(audio_compare::frames_of(both));
    for (std::size_t f = 0; f < left.size(); ++f) left[f] = both[2 * f];
    std::ofstream out(out_dir / (song.filename().string() + ".f32"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(left.data()),
              std::streamsize(left.size() * sizeof(float)));
    if (!out) {
      std::fprintf(stderr, "cannot write the rendering of %s\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
