// The sound the game makes: its mixing rate, the form of its frames, its voices, decided here once.
//
// The engines mix at this rate in this form (finit starts them so); the benchmarks, the song
// fuzzer and the tests that measure or hear the music take it from here.
#pragma once

#include <cstddef>

namespace audio {

inline constexpr int mixing_rate = 32000;  // frames a second
inline constexpr int channels = 2;         // interleaved stereo, the left sample first
inline constexpr std::size_t frame_bytes = channels * sizeof(float);  // 32-bit float samples

// Voices the engine is started with; the engines mix every song that plays, whatever it says.
inline constexpr int voices = 64;

// Frames in each of the sound output's buffers: 64 ms at the mixing rate. A longer buffer costs
// the audio thread fewer rounds; a play or a stop still sounds within one.
inline constexpr int buffer_frames = 2048;

}  // namespace audio
