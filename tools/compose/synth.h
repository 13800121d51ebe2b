// Makes the sample data of the instruments: band-limited waveforms, noise and drums.
#pragma once

#include "module.h"

#include <cstdint>
#include <vector>

namespace compose {

struct Sample {
  std::vector<double> data;  // -1 .. 1
  int loop_start = 0;
  int loop_length = 0;       // 0: plays once
  double rate = 0;           // samples per second when the note middle C (60) plays
};

// The instrument's raw sound: one looping period for tonal waves and noise, the whole stroke
// for drums. Called by both writers; XM shapes it with an envelope at play time.
Sample synthesise(const Instrument& ins);

// S3M has no envelopes, so its writer calls this to write attack, decay and sustain into the
// sample: a run of periods that swell and fade, then one period at the sustain level that
// loops (or none when the sound dies away).
Sample bake_envelope(const Instrument& ins, const Sample& raw);

// Full scale is 127; both formats store 8-bit samples.
std::vector<std::int8_t> to_8bit(const std::vector<double>& data);

}  // namespace compose
