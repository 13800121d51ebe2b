// The music player over the audio engine.
#include "sound/nfmod.h"

#include <cstdlib>

#include "sound/audio.h"
#include "sound/audio_format.h"

namespace {
constexpr int loaded_volume = 240;
constexpr int any_free_voice = -1;
constexpr int all_voices = -3;
}  // namespace

// Constant-initialised, so they exist, of the song kind and empty, before any code runs.
constinit NFMOD tsong;
constinit NFMOD ingame;
constinit NFMOD endgame;

NFMOD::NFMOD(int t, const char* f) : type(t), Volume(loaded_volume) {
  // Unlike Load, this leaves the song's stereo separation as composed.
  if (t == 0) mod = audio::load_song(f);
}

void NFMOD::Load(int t, const char* f, int /*loop*/) {
  type = t;
  PanSep = 0;
  Volume = loaded_volume;
  if (t != 0) return;
  mod = audio::load_song(f);
  audio::set_separation(mod, 0);  // a mono mix
}

void NFMOD::Play() {
  if (type != 0)
    audio::play_sample(any_free_voice, samp);
  else
    audio::play(mod);
}

void NFMOD::Stop() {
  if (type != 0)
    audio::stop_samples(all_voices);
  else
    audio::stop(mod);
}

void finit(void (*leave)(int)) {
  if (!audio::start(audio::mixing_rate, audio::voices, 0)) leave(1);
}

bool fquit(int wait_ms) { return audio::quit(wait_ms); }
