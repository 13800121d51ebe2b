// The real audio engine: libopenmpt decodes the songs and SDL2 plays them. SDL's audio thread
// calls mix() for every buffer and sums whatever songs are playing; the game thread changes what
// plays only under the device lock, so the two never touch a decoder at the same time.
#include "sound/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <libopenmpt/libopenmpt.hpp>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#if EXILE_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace audio {

// One decoding of a song. Each has a log stream of its own: the audio thread may log through it
// while the game thread loads another song, and one stream shared by both would be a data race.
struct decoder {
  std::ostream log;
  openmpt::module mod;

  decoder(std::streambuf* log_target, const std::vector<char>& file,
          const std::map<std::string, std::string>& ctls)
      : log(log_target), mod(file, log, ctls) {}
};

// A decoder holds more than a megabyte, so only a song that plays has one: it is made afresh on
// every play and let go on stop.
struct song {
  std::vector<char> file;        // kept to decode the song afresh on every play
  int separation = 100;          // percent, carried over to each fresh decoder
  std::unique_ptr<decoder> dec;  // set while the song plays; changed only under the device lock
  bool playing = false;          // read by the audio thread; changed only under the device lock
};

namespace {

// Everything the audio thread can see lives here. It is allocated once and never freed: the
// game leaves through exit(), and a destructor must never run while the callback still mixes.
struct engine {
  bool running = false;          // SDL started and not yet shut down
  int rate = 0;                  // frames a second, as the game asked
  SDL_AudioDeviceID device = 0;  // 0 when no output device opened: the engine runs silent
  std::vector<song*> songs;      // every song loaded; the callback mixes those playing
  std::vector<float> scratch;    // one song's rendering before it is added to the mix
};

engine& the_engine() {
  static engine* e = new engine;
  return *e;
}

// The libraries write their complaints (no sound card, a driver that logs on open, a module
// with odd data) straight to stderr, which is the player's screen. They are kept quiet unless
// EXILE_AUDIO_DEBUG is set, when they are what we want to see.
bool debugging() {
  static const bool on = [] {
    const char* v = std::getenv("EXILE_AUDIO_DEBUG");
    return v != nullptr && *v != '\0';
  }();
  return on;
}

void debug(const char* what, const char* detail) {
  if (debugging()) std::fprintf(stderr, "exile audio: %s: %s\n", what, detail);
}

void quiet_sdl_log(void*, int, SDL_LogPriority, const char*) {}

#if EXILE_HAVE_ALSA
void quiet_alsa_log(const char*, int, const char*, int, const char*, ...) {}
#endif

void keep_libraries_quiet() {
  if (debugging()) return;  // their own defaults print to stderr
  SDL_LogSetOutputFunction(quiet_sdl_log, nullptr);
#if EXILE_HAVE_ALSA
  // SDL opens the same libasound at run time, so this handler covers its messages too.
  snd_lib_error_set_handler(quiet_alsa_log);
#endif
}

// What a decoder is made for: to play the song, or only to find out that it is one. A decoder
// made to check need not work out the song's length (the engine never asks for it).
enum class purpose { play, check };

// A decoder of the song in `file`, looping for ever; nullptr when it is no module that
// libopenmpt knows (it throws then).
std::unique_ptr<decoder> decode(const std::vector<char>& file, int separation,
                                purpose use = purpose::play) {
  try {
    // Made once and never freed, like the rest of the engine.
    static const auto* const playing = new std::map<std::string, std::string>;
    static const auto* const checking =
        new std::map<std::string, std::string>{{"load.skip_subsongs_init", "1"}};
    auto d = std::make_unique<decoder>(debugging() ? std::clog.rdbuf() : nullptr, file,
                                       use == purpose::check ? *checking : *playing);
    d->mod.set_repeat_count(-1);
    d->mod.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, separation);
    return d;
  } catch (const std::exception& ex) {
    debug("not a song", ex.what());
    return nullptr;
  }
}

// The whole file; false when it cannot be read (missing, a folder, no permission).
bool read_file(const char* path, std::vector<char>& bytes) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + got);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

// Called by SDL's audio thread with the device lock held.
void mix(void* userdata, Uint8* stream, int len) {
  engine& e = *static_cast<engine*>(userdata);
  float* out = reinterpret_cast<float*>(stream);
  const std::size_t frames = static_cast<std::size_t>(len) / (2 * sizeof(float));
  std::fill(out, out + 2 * frames, 0.0f);
  const std::size_t chunk = e.scratch.size() / 2;
  for (song* s : e.songs) {
    if (!s->playing) continue;
    for (std::size_t done = 0; done < frames;) {
      const std::size_t want = std::min(chunk, frames - done);
      const std::size_t got = s->dec->mod.read_interleaved_stereo(e.rate, want, e.scratch.data());
      float* dst = out + 2 * done;
      for (std::size_t i = 0; i < 2 * got; ++i) dst[i] += e.scratch[i];
      if (got < want) {  // the song has ended (it loops, so only a broken one does)
        s->playing = false;
        break;
      }
      done += got;
    }
  }
}

// exit() may come at any moment while a song plays. Closing the device waits until the
// callback has returned and stops the audio thread, so nothing mixes while the process ends.
// It is registered more than once (see load_song) and does its work the first time.
void close_at_exit() {
  engine& e = the_engine();
  if (!e.running) return;
  e.running = false;
  if (e.device != 0) SDL_CloseAudioDevice(e.device);
  e.device = 0;
  SDL_Quit();
}

// Holds the callback off while the game thread changes what it reads.
class device_lock {
 public:
  device_lock() : device_(the_engine().device) {
    if (device_ != 0) SDL_LockAudioDevice(device_);
  }
  ~device_lock() {
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
  }
  device_lock(const device_lock&) = delete;
  device_lock& operator=(const device_lock&) = delete;

 private:
  SDL_AudioDeviceID device_;
};

}  // namespace

bool start(int rate, int /*channels*/, unsigned /*flags*/) {
  engine& e = the_engine();
  keep_libraries_quiet();
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    debug("cannot start the audio system", SDL_GetError());
    return false;
  }
  e.running = true;
  e.rate = rate;
  std::atexit(close_at_exit);

  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 2048;  // 64 ms at the game's rate: a play or a stop is still heard at once
  want.callback = mix;
  want.userdata = &e;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device wants, so mix() always sees the
  // format libopenmpt renders.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    debug("no sound output, the music stays silent", SDL_GetError());
    return true;
  }
  e.scratch.resize(2 * static_cast<std::size_t>(have.samples));
  e.device = device;
  SDL_PauseAudioDevice(device, 0);
  return true;
}

song* load_song(const char* path) {
  std::vector<char> file;
  if (path == nullptr || !read_file(path, file)) return nullptr;
  // Decoded once to know that it is a song, then let go until it plays.
  if (!decode(file, 100, purpose::check)) return nullptr;
  // libopenmpt sets up a static object of its own while it decodes the first song, and exit()
  // destroys it before it runs the handlers registered earlier: registered once more here, the
  // device closes first.
  std::atexit(close_at_exit);
  song* s = new song{std::move(file), 100, nullptr, false};
  device_lock lock;
  the_engine().songs.push_back(s);
  return s;
}

void set_separation(song* s, int percent) {
  if (s == nullptr) return;
  device_lock lock;
  s->separation = percent;
  if (s->dec)
    s->dec->mod.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, percent);
}

void play(song* s) {
  if (s == nullptr) return;
  // A fresh decoder rather than a rewind: a decoder sent back to the start still carries a
  // trace of where it was (a few milliseconds of slightly different mixing), and a song that
  // plays again should sound exactly as it did the first time.
  std::unique_ptr<decoder> fresh = decode(s->file, s->separation);
  device_lock lock;
  if (fresh)
    s->dec.swap(fresh);
  else if (s->dec)  // out of memory, say, while it plays: a rewind is nearly as good
    s->dec->mod.set_position_seconds(0.0);
  s->playing = s->dec != nullptr;
}  // the replaced decoder is freed here, after the unlock, out of the audio thread's reach

void stop(song* s) {
  if (s == nullptr) return;
  std::unique_ptr<decoder> done;
  device_lock lock;
  s->playing = false;
  done.swap(s->dec);
}  // the decoder is freed after the unlock, as in play

// Nothing in the game loads a sample, so there is never one to play or silence.
void play_sample(int, sample*) {}
void stop_samples(int) {}

}  // namespace audio
