// The songs of the whole-game tests: two XM fixtures and an S3M of the same kind.
#include "game_songs.h"

#include <cstring>

#include "xm_fixture.h"

namespace game_songs {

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

const std::array<song_file, songs>& song_files() {
  static const std::array<song_file, songs> files = {{
      {"data/music/title.xm", fixture::xm({fixture::wave::saw, 49, 56}), "xm"},  // C-4, G-4
      {"data/music/In Game Mix.s3m", s3m_square(0x42, 0x47), "s3m"},             // D-4, G-4
      {"data/music/end.xm", fixture::xm({fixture::wave::square, 65, 58}), "xm"},  // E-5, A-4
  }};
  return files;
}

}  // namespace game_songs
