// The player baseline: the least program that plays the game's title song as the engine does.
//
// The bench reads its peak memory while it waits at its "> ": what playing the song costs at
// least. libopenmpt decodes data/music/title.xm (looping, a mono mix) straight into the buffers
// of SDL's audio thread, the device opened by the engine's own function.
#include <SDL.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <ostream>
#include <vector>

#include "sound/audio_format.h"
#include "sound/sdl_output.h"

namespace {

void play(void* userdata, Uint8* stream, int len) {
  auto* song = static_cast<openmpt::module*>(userdata);
  const std::size_t frames = static_cast<std::size_t>(len) / audio::frame_bytes;
  song->read_interleaved_stereo(audio::mixing_rate, frames, reinterpret_cast<float*>(stream));
}

}  // namespace

int main() {
  audio::keep_sdl_quiet();
  if (SDL_Init(SDL_INIT_AUDIO) != 0) return 1;

  std::ifstream in("data/music/title.xm", std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), {});
  std::ostream quiet(nullptr);
  openmpt::module song(file, quiet);
  song.set_repeat_count(-1);
  song.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, 0);

  std::size_t frames = 0;
  const SDL_AudioDeviceID device = audio::open_sdl_output(audio::mixing_rate, play, &song, frames);
  if (device != 0) SDL_PauseAudioDevice(device, 0);

  std::fputs("> ", stdout);
  std::fflush(stdout);
  char line[64];
  (void)std::fgets(line, sizeof line, stdin);
  if (device != 0) SDL_CloseAudioDevice(device);
  SDL_Quit();
  return 0;
}
