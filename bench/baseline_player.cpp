// The player baseline: the least program that plays the game's title song as the engine does.
//
// The bench reads its peak memory while it waits at its "> ": what playing the song costs at
// least. libopenmpt decodes data/music/title.xm (looping, a mono mix) straight into the buffers
// of SDL's audio thread, the device opened as the engine opens it.
#include <SDL.h>
#include <alsa/asoundlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <ostream>
#include <vector>

namespace {

void quiet_sdl_log(void*, int, SDL_LogPriority, const char*) {}
void quiet_alsa_log(const char*, int, const char*, int, const char*, ...) {}

void play(void* userdata, Uint8* stream, int len) {
  auto* song = static_cast<openmpt::module*>(userdata);
  song->read_interleaved_stereo(32000, static_cast<std::size_t>(len) / (2 * sizeof(float)),
                                reinterpret_cast<float*>(stream));
}

}  // namespace

int main() {
  SDL_LogSetOutputFunction(quiet_sdl_log, nullptr);
  snd_lib_error_set_handler(quiet_alsa_log);
  if (SDL_Init(SDL_INIT_AUDIO) != 0) return 1;

  std::ifstream in("data/music/title.xm", std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), {});
  std::ostream quiet(nullptr);
  openmpt::module song(file, quiet);
  song.set_repeat_count(-1);
  song.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, 0);

  SDL_AudioSpec want{};
  want.freq = 32000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 2048;  // the engine's buffer (sound/audio_openmpt.cpp)
  want.callback = play;
  want.userdata = &song;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device != 0) SDL_PauseAudioDevice(device, 0);

  std::fputs("> ", stdout);
  std::fflush(stdout);
  char line[64];
  (void)std::fgets(line, sizeof line, stdin);
  if (device != 0) SDL_CloseAudioDevice(device);
  SDL_Quit();
  return 0;
}
