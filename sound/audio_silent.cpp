// The silent audio engine, for builds without the decoder: every song is empty and plays nothing.
//
// Builds made without music on purpose (EXILE_SILENT_AUDIO: the fuzzer's, a benchmark's) and
// machines without libopenmpt or SDL2 use it; it always starts, so the game runs without music.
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
