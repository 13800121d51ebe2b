// The start-up baseline: what any program with this game's music must do before its prompt.
//
// The bench times it from the start to its "> " and reads its memory there. It starts SDL's
// audio as the game's engine does: the same libraries, the same quiet logs, the same device,
// opened and unpaused, and closed first when it leaves.
#include <SDL.h>
#include <alsa/asoundlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

SDL_AudioDeviceID device = 0;

void silence(void*, Uint8* stream, int len) {
  std::memset(stream, 0, static_cast<std::size_t>(len));
}
void quiet_sdl_log(void*, int, SDL_LogPriority, const char*) {}
void quiet_alsa_log(const char*, int, const char*, int, const char*, ...) {}

void close_at_exit() {
  if (device != 0) SDL_CloseAudioDevice(device);
  SDL_Quit();
}

}  // namespace

int main() {
  SDL_LogSetOutputFunction(quiet_sdl_log, nullptr);
  snd_lib_error_set_handler(quiet_alsa_log);
  if (SDL_Init(SDL_INIT_AUDIO) != 0) return 1;
  std::atexit(close_at_exit);
  SDL_AudioSpec want{};
  want.freq = 32000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 2048;  // the engine's buffer (sound/audio_openmpt.cpp)
  want.callback = silence;
  SDL_AudioSpec have{};
  device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device != 0) SDL_PauseAudioDevice(device, 0);

  std::fputs("> ", stdout);
  std::fflush(stdout);
  char line[64];
  if (std::fgets(line, sizeof line, stdin) == nullptr) return 0;
  return 0;
}
