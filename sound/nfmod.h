// The music player: songs that load, play and stop, and finit, which starts the audio engine.
#pragma once

#include <cstdlib>

namespace audio {
struct song;
struct sample;
}

class NFMOD {
 public:
  audio::song* mod = nullptr;     // the loaded song; empty when none loaded or the load failed
  audio::sample* samp = nullptr;  // the sample of the sample kind; nothing fills it
  int type = 0;                   // 0 a song, any other value a sample
  int Volume = 0;                 // 240 after a load; kept, not passed to the engine
  int PanSep = 0;                 // always 0; kept, not passed to the engine

  constexpr NFMOD() = default;
  explicit constexpr NFMOD(int t) : type(t) {}
  NFMOD(int t, const char* f);

  // Loads the song at path f when t is 0 (any other kind loads nothing); loop is not used: a
  // song always loops while it plays.
  void Load(int t, const char* f, int loop);
  void Play();  // starts the song from its beginning, or the sample; nothing when empty
  void Stop();  // silences it; nothing when empty or not playing
};

// Starts the audio engine at the game's mixing rate (sound/audio_format.h) with 64 voices. When
// it cannot start, the process ends through `leave` with exit status 1, printing nothing on
// standard output and one line on standard error that says why. Called once, before any load.
void finit(void (*leave)(int status) = std::exit);

// Stops the music and the engine's threads for good; every later Play or Stop does nothing. The
// game's way out calls it before the process ends, so that nothing the audio threads use is
// destroyed while they run. False when they have not stopped within `wait_ms` milliseconds: they
// are stuck inside the sound library (a sound server that stopped answering, a pipe that nobody
// reads), and the process must then end without running exit's destructors. Stopping takes a
// buffer's length or so; the game waits a second, and ends within two whatever the sound does.
bool fquit(int wait_ms = 1000);

// The title song, the in-game song and the end song (sound/nfmod.cpp); made empty before main,
// never destroyed, loaded by start-up.
extern NFMOD tsong;
extern NFMOD ingame;
extern NFMOD endgame;
