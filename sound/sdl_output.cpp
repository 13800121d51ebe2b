// SDL's sound output as the real engine opens it, and SDL and ALSA kept quiet.
#include "sound/sdl_output.h"

#include "sound/audio_format.h"

#if EXILE_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace audio {
namespace {

void quiet_sdl_log(void*, int, SDL_LogPriority, const char*) {}

#if EXILE_HAVE_ALSA
void quiet_alsa_log(const char*, int, const char*, int, const char*, ...) {}
#endif

}  // namespace

void keep_sdl_quiet() {
  SDL_LogSetOutputFunction(quiet_sdl_log, nullptr);
#if EXILE_HAVE_ALSA
  // SDL opens the same libasound at run time, so this handler covers its messages too.
  snd_lib_error_set_handler(quiet_alsa_log);
#endif
}

SDL_AudioDeviceID open_sdl_output(int rate, SDL_AudioCallback fill, void* userdata,
                                  std::size_t& frames) {
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = channels;
  want.samples = buffer_frames;
  want.callback = fill;
  want.userdata = userdata;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device wants, so `fill` always gets the
  // form of frames that libopenmpt renders.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device != 0) frames = have.samples;
  return device;
}

}  // namespace audio
