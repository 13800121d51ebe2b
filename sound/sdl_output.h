// SDL's sound output as the real engine opens it; the benchmarks' baselines open it so too.
//
// A library of its own (exile_sdl_output), so that a baseline starts and plays sound exactly as
// the game does without taking the engine: one device, the game's frames (audio_format.h) at the
// rate asked for, and the libraries kept quiet.
#pragma once

#include <SDL.h>

#include <cstddef>

namespace audio {

// Sends SDL's log and ALSA's complaints nowhere: both would write to stderr, the player's
// screen (no sound card, a driver that logs on open). Called before SDL_Init.
void keep_sdl_quiet();

// The default output, opened paused, at `rate` frames a second in the game's form of frames and
// in buffers of buffer_frames, or SDL's own size for them when the driver insists; `fill` is
// called on SDL's audio thread with `userdata` for each. `frames` is set to the frames in each
// buffer. 0 when no device opens: SDL_GetError says why.
SDL_AudioDeviceID open_sdl_output(int rate, SDL_AudioCallback fill, void* userdata,
                                  std::size_t& frames);

}  // namespace audio
