// The fixture songs, written by the composer's own XM writer.
//
// Each is one pattern of eight rows on one channel, one instrument of a 32-sample wave held at
// full volume.
#include "xm_fixture.h"

#include <fstream>
#include <utility>

#include "xm_writer.h"

namespace fixture {
namespace {

constexpr int rows = 8;     // at speed 3 and 125 BPM: 60 ms a row, 480 ms a loop
constexpr int period = 32;  // samples in one cycle of the wave
constexpr int left = -62;   // so that a mono mix differs from the song as composed

// XM numbers its notes from C-0; the composer from MIDI's, where C-0 is 12.
int midi(int xm_note) { return xm_note + 11; }

}  // namespace

std::vector<std::uint8_t> xm(const tune& t) {
  compose::Instrument instrument;
  instrument.name = "wave";
  instrument.wave = t.shape == wave::saw ? compose::Wave::saw : compose::Wave::pulse;
  instrument.volume = 64;
  instrument.cycle = period;
  instrument.attack = 0;  // full at once, and held: no envelope to hear
  instrument.sustain = 1;

  compose::Pattern pattern;
  pattern.rows = rows;
  pattern.channels = 1;
  pattern.cells.resize(rows);
  for (const auto& [row, note] : {std::pair{0, t.first_note}, std::pair{rows / 2, t.second_note}}) {
    compose::Cell& cell = pattern.at(row, 0);
    cell.kind = compose::Cell::note;
    cell.pitch = midi(note);
    cell.instrument = 0;
    cell.volume = 64;
  }

  compose::Module song;
  song.title = "exile test tune";
  song.speed = 3;
  song.tempo = 125;
  song.instruments = {instrument};
  song.pans = {left};
  song.patterns = {pattern};
  song.order = {0};
  return compose::write_xm(song);
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace fixture
