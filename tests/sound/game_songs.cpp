// The songs of the whole-game tests: two XM fixtures and an S3M of the same kind.
#include "game_songs.h"

#include <utility>

#include "s3m_writer.h"
#include "xm_fixture.h"

namespace game_songs {

// Written by the composer's own S3M writer: eight rows on one channel, which the writer ends
// with a break back to the start.
std::vector<std::uint8_t> s3m_square(int first_note, int second_note) {
  constexpr int rows = 8;
  compose::Instrument square;
  square.name = "square";
  square.wave = compose::Wave::pulse;
  square.volume = 64;
  square.cycle = 32;
  square.attack = 0;
  square.sustain = 1;

  compose::Pattern pattern;
  pattern.rows = rows;
  pattern.channels = 1;
  pattern.cells.resize(rows);
  for (const auto& [row, note] : {std::pair{0, first_note}, std::pair{4, second_note}}) {
    compose::Cell& cell = pattern.at(row, 0);
    cell.kind = compose::Cell::note;
    cell.pitch = note;
    cell.instrument = 0;
    cell.volume = 64;
  }

  compose::Module song;
  song.title = "exile in-game test";
  song.speed = 3;
  song.tempo = 125;
  song.instruments = {square};
  song.pans = {-100};  // the left side
  song.patterns = {pattern};
  song.order = {0};
  return compose::write_s3m(song);
}

const std::array<song_file, songs>& song_files() {
  static const std::array<song_file, songs> files = {{
      {"data/music/title.xm", fixture::xm({fixture::wave::saw, 49, 56}), "xm"},  // C-4, G-4
      {"data/music/In Game Mix.s3m", s3m_square(62, 67), "s3m"},                  // D-4, G-4
      {"data/music/end.xm", fixture::xm({fixture::wave::square, 65, 58}), "xm"},  // E-5, A-4
  }};
  return files;
}

}  // namespace game_songs
