// The silent audio engine, for builds without the decoder and the sound output (the Windows
// cross build, the fuzzing build): it always starts, loads nothing and plays nothing, so every
// song is empty and the game runs without music.
#include "sound/audio.h"

namespace audio {

bool start(int, int, unsigned) { return true; }
song* load_song(const char*) { return nullptr; }
void set_separation(song*, int) {}
void play(song*) {}
void stop(song*) {}
bool quit(int) { return true; }
void play_sample(int, sample*) {}
void stop_samples(int) {}

}  // namespace audio
