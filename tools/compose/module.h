// The song as the writers see it: instruments, channels and patterns of format-neutral cells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace compose {

// Sounds the synthesiser can make. The first four repeat one waveform period (noise repeats a
// stretch of noise) and are shaped by an envelope; the drums are one-shot sounds shaped by
// the synthesiser itself.
enum class Wave { pulse, triangle, saw, noise, kick, snare, hat };

bool is_drum(Wave w);

// One instrument of the score. Times are in seconds, levels 0..1, volume 0..64.
struct Instrument {
  std::string name;
  Wave wave = Wave::pulse;
  int volume = 48;          // default volume of its notes
  double duty = 0.5;        // pulse width, for pulse
  int cycle = 64;           // samples in one waveform period (tonal waves)
  int harmonics = 24;       // highest harmonic, so high notes do not alias
  double attack = 0.005;    // envelope of tonal waves and noise
  double decay = 0.0;       // for drums: how fast the sound dies away
  double sustain = 1.0;
  double release = 0.05;
  double pitch = 55.0;      // drums: the body's final frequency in Hz
  double sweep = 0.0;       // kick: the body's starting frequency in Hz (0: no sweep)
  double noise = 0.5;       // snare: share of noise against the body
  double length = 0.3;      // drums: samples made; noise: the repeated stretch
  int home = 60;            // S3M: the note at which baked envelope times are true
  int vibrato_depth = 0;    // XM auto-vibrato, 0 = none
  int vibrato_rate = 0;
  int vibrato_sweep = 0;
};

// What happens on one row of one channel. A note names the instrument it plays; a release
// ends the sounding note (key-off in XM, a fade or cut in S3M).
struct Cell {
  enum Kind : std::uint8_t { empty, note, release };
  Kind kind = empty;
  int pitch = 0;         // MIDI note number, 60 = middle C
  int instrument = -1;   // index into Module::instruments
  int volume = -1;       // 0..64, -1 = the instrument's own volume
  bool vibrato = false;  // pitch wobble on this row

  bool operator==(const Cell&) const = default;
};

struct Pattern {
  int rows = 0;
  int channels = 0;
  std::vector<Cell> cells;  // row by row, channel by channel

  Cell& at(int row, int channel) { return cells[row * channels + channel]; }
  const Cell& at(int row, int channel) const { return cells[row * channels + channel]; }
  bool operator==(const Pattern&) const = default;
};

// Everything a module writer needs.
struct Module {
  std::string title;
  std::string file;            // output file name, its extension picks the format
  int speed = 6;               // ticks per row
  int tempo = 125;             // tracker BPM: 2.5 / tempo seconds per tick
  std::vector<Instrument> instruments;
  std::vector<int> pans;       // one per channel, -100 (left) .. 100 (right)
  std::vector<Pattern> patterns;
  std::vector<int> order;      // pattern indices in playing order
  int restart = 0;             // order index where the song goes on after its end

  int channels() const { return static_cast<int>(pans.size()); }
  double tick_seconds() const { return 2.5 / tempo; }

  // The vibrato effect's parameter (speed high, depth low) for a wobble of about five a
  // second, whatever the tempo: the speed counts steps of a 64-step wave per tick.
  int vibrato_param() const {
    int speed = static_cast<int>(5 * 64 * tick_seconds() + 0.5);
    speed = speed < 1 ? 1 : speed > 15 ? 15 : speed;
    return speed << 4 | 3;
  }
};

}  // namespace compose
