// The start-up baseline: what any program with this game's music must do before its prompt.
//
// The bench times it from the start to its "> " and reads its memory there. It starts SDL's
// audio as the game's engine does: the same libraries, the same quiet logs, the same device
// (opened by the engine's own function), unpaused, and closed first when it leaves.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sound/audio_format.h"
#include "sound/sdl_output.h"

namespace {

SDL_AudioDeviceID device = 0;

void silence(void*, Uint8* stream, int len) {
  std::memset(stream, 0, static_cast<std::size_t>(len));
}

void close_at_exit() {
  if (device != 0) SDL_CloseAudioDevice(device);
  SDL_Quit();
}

}  // namespace

int main() {
  audio::keep_sdl_quiet();
  if (SDL_Init(SDL_INIT_AUDIO) != 0) return 1;
  std::atexit(close_at_exit);
  std::size_t frames = 0;
  device = audio::open_sdl_output(audio::mixing_rate, silence, nullptr, frames);
  if (device != 0) SDL_PauseAudioDevice(device, 0);

  std::fputs("> ", stdout);
  std::fflush(stdout);
  char line[64];
  if (std::fgets(line, sizeof line, stdin) == nullptr) return 0;
  return 0;
}
