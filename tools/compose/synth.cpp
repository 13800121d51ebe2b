// The synthesiser: the sample data of the instruments, the same bytes on every run.
//
// Waveforms are summed from their harmonics, so that they stay clean when the player resamples
// them upwards; noise comes from a fixed-seed generator, so every run of the tool writes the
// same bytes.
#include "synth.h"

#include <algorithm>
#include <cmath>

namespace compose {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double middle_c = 261.6255653005986;  // Hz, the note 60
constexpr double drum_rate = 16726;              // 8363 Hz twice: a whole octave above the tracker base rate
constexpr double bright_rate = 33452;            // two octaves: room for the hiss of hats and noise

// xorshift32: small, and the same on every machine, unlike std::rand.
class Noise {
 public:
  explicit Noise(const std::string& seed_text) {
    for (char c : seed_text) state_ = (state_ ^ static_cast<unsigned char>(c)) * 16777619u;
    if (state_ == 0) state_ = 1;
  }
  double next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  std::uint32_t state_ = 2166136261u;
};

void normalise(std::vector<double>& data) {
  double peak = 0;
  for (double v : data) peak = std::max(peak, std::fabs(v));
  if (peak > 0)
    for (double& v : data) v /= peak;
}

// Lanczos sigma: tapers the top harmonics so the square and saw do not ring at their edges.
double sigma(int k, int harmonics) {
  double x = pi * k / (harmonics + 1);
  return std::sin(x) / x;
}

// The amplitude of harmonic k and its phase offset in periods.
double harmonic(const Instrument& ins, int k, double& shift) {
  shift = 0;
  switch (ins.wave) {
    case Wave::pulse:
      shift = ins.duty / 2 - 0.25 / k;  // the cosine series of a pulse centred on duty/2, as sines
      return 2 / (k * pi) * std::sin(k * pi * ins.duty);
    case Wave::saw:
      return (k % 2 ? 1.0 : -1.0) / k;
    default:  // triangle: odd harmonics only, falling with the square
      return k % 2 ? ((k / 2) % 2 ? -1.0 : 1.0) / (static_cast<double>(k) * k) : 0.0;
  }
}

Sample tonal(const Instrument& ins) {
  Sample s;
  s.rate = ins.cycle * middle_c;
  s.data.assign(ins.cycle, 0.0);
  int top = std::min(ins.harmonics, ins.cycle / 2 - 1);
  for (int k = 1; k <= top; ++k) {
    double shift = 0;
    double amp = harmonic(ins, k, shift) * sigma(k, top);
    for (int i = 0; i < ins.cycle; ++i) s.data[i] += amp * std::sin(2 * pi * k * (static_cast<double>(i) / ins.cycle - shift));
  }
  normalise(s.data);
  s.loop_length = ins.cycle;
  return s;
}

// A stretch of hiss that loops; its envelope gives it the shape of a cymbal or a wind.
Sample noise(const Instrument& ins) {
  Sample s;
  s.rate = bright_rate;
  Noise gen(ins.name);
  double last = 0;
  for (int i = 0; i < static_cast<int>(ins.length * s.rate); ++i) {
    double v = gen.next();
    s.data.push_back(v - 0.6 * last);  // a gentle tilt towards the highs
    last = v;
  }
  normalise(s.data);
  s.loop_length = static_cast<int>(s.data.size());
  return s;
}

// The end of a stroke goes to silence over a few milliseconds, or it would click.
void fade_tail(Sample& s) {
  int n = std::min(static_cast<int>(s.data.size()), static_cast<int>(0.005 * s.rate));
  for (int i = 0; i < n; ++i) s.data[s.data.size() - 1 - i] *= static_cast<double>(i) / n;
}

// Kick: a sine that falls from sweep to pitch, with a click of noise on the beater.
Sample kick(const Instrument& ins) {
  Sample s;
  s.rate = drum_rate;
  Noise gen(ins.name);
  double phase = 0;
  double start = ins.sweep > 0 ? ins.sweep : ins.pitch;
  for (int i = 0; i < static_cast<int>(ins.length * s.rate); ++i) {
    double t = i / s.rate;
    double f = ins.pitch + (start - ins.pitch) * std::exp(-t / 0.035);
    phase += f / s.rate;
    double body = std::sin(2 * pi * phase) * std::exp(-t / std::max(ins.decay, 0.01));
    double click = gen.next() * 0.3 * std::exp(-t / 0.002);
    s.data.push_back(std::tanh(1.6 * (body + click)));  // a little drive for punch
  }
  normalise(s.data);
  fade_tail(s);
  return s;
}

// Snare: a short tone for the shell and a longer burst of brightened noise for the wires.
Sample snare(const Instrument& ins) {
  Sample s;
  s.rate = drum_rate;
  Noise gen(ins.name);
  double phase = 0, last = 0;
  for (int i = 0; i < static_cast<int>(ins.length * s.rate); ++i) {
    double t = i / s.rate;
    phase += ins.pitch * (1 + 0.5 * std::exp(-t / 0.01)) / s.rate;
    double body = std::sin(2 * pi * phase) * std::exp(-t / 0.045);
    double n = gen.next();
    double wires = (n - 0.5 * last) * std::exp(-t / std::max(ins.decay, 0.01));
    last = n;
    s.data.push_back((1 - ins.noise) * body + ins.noise * wires);
  }
  normalise(s.data);
  fade_tail(s);
  return s;
}

// Hat: high-passed noise with a few clashing square partials, which gives the metal.
Sample hat(const Instrument& ins) {
  Sample s;
  s.rate = bright_rate;
  Noise gen(ins.name);
  static const double partials[] = {3140, 4270, 5830, 7410};
  double last = 0;
  for (int i = 0; i < static_cast<int>(ins.length * s.rate); ++i) {
    double t = i / s.rate;
    double n = gen.next();
    double v = n - last;
    last = n;
    for (double p : partials) v += 0.15 * (std::sin(2 * pi * p * t) > 0 ? 1 : -1);
    s.data.push_back(v * std::exp(-t / std::max(ins.decay, 0.003)));
  }
  normalise(s.data);
  fade_tail(s);
  return s;
}

// The level of an attack-decay envelope after t seconds, heading for the sustain level.
double envelope_level(const Instrument& ins, double t) {
  if (t < ins.attack) return t / ins.attack;
  if (t < ins.attack + ins.decay) return 1 - (1 - ins.sustain) * (t - ins.attack) / ins.decay;
  return ins.sustain;
}

}  // namespace

bool is_drum(Wave w) { return w == Wave::kick || w == Wave::snare || w == Wave::hat; }

Sample synthesise(const Instrument& ins) {
  switch (ins.wave) {
    case Wave::kick: return kick(ins);
    case Wave::snare: return snare(ins);
    case Wave::hat: return hat(ins);
    case Wave::noise: return noise(ins);
    default: return tonal(ins);
  }
}

Sample bake_envelope(const Instrument& ins, const Sample& raw) {
  if (is_drum(ins.wave)) return raw;
  // Envelope times hold at the instrument's home note; higher notes play the sample faster.
  double rate = raw.rate * std::pow(2.0, (ins.home - 60) / 12.0);
  int period = raw.loop_length;
  int shaped = static_cast<int>(std::ceil((ins.attack + ins.decay) * rate));
  int periods = std::max(1, (shaped + period - 1) / period);
  Sample s = raw;
  s.data.clear();
  for (int i = 0; i < periods * period; ++i) s.data.push_back(raw.data[i % period] * envelope_level(ins, i / rate));
  if (ins.sustain > 0) {
    s.loop_start = static_cast<int>(s.data.size());
    for (int i = 0; i < period; ++i) s.data.push_back(raw.data[i] * ins.sustain);
  } else {
    s.loop_length = 0;
  }
  return s;
}

std::vector<std::int8_t> to_8bit(const std::vector<double>& data) {
  std::vector<std::int8_t> out;
  out.reserve(data.size());
  for (double v : data) out.push_back(static_cast<std::int8_t>(std::clamp(std::lround(v * 127), -128L, 127L)));
  return out;
}

}  // namespace compose
