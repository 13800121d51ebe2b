// The real audio engine: libopenmpt decodes the songs and SDL2 plays them.
//
// Three threads meet here. The game's thread asks for songs to play and stop; a loader thread
// makes the decoders, which takes time (the very first one also sets libopenmpt itself up), so
// the game never waits for it; and SDL's audio thread calls mix() for every buffer and sums
// whatever plays. What mix() reads changes only under the device lock; everything else under
// the engine's mutex.
#include "sound/audio.h"
#include "sound/audio_format.h"
#include "sound/sdl_output.h"
#include "sound/song_file.h"
#include "sound/song_probe.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <libopenmpt/libopenmpt.hpp>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace audio {

// One decoding of a song. Each has a log stream of its own: the audio thread may log through it
// while the loader decodes another song, and one stream shared by both would be a data race.
struct decoder {
  std::ostream log;
  openmpt::module mod;

  decoder(std::streambuf* log_target, const std::vector<char>& file)
      : log(log_target), mod(file, log) {}
};

// A decoder holds more than a megabyte, so only a song that plays has one: it is made afresh on
// every play and let go on stop.
struct song {
  std::string path;              // as the game gave it, for the messages of EXILE_AUDIO_DEBUG
  std::vector<char> file;        // kept to decode the song afresh on every play
  int separation = 100;          // percent, carried over to each fresh decoder
  bool wanted = false;           // asked to play, its decoder still to come from the loader
  bool queued = false;           // waiting for the loader, or being decoded by it
  std::unique_ptr<decoder> dec;  // set while the song plays; changed only under the device lock
  bool playing = false;          // read by the audio thread; changed only under the device lock
};

namespace {

// Everything the other threads can see lives here. It is allocated once and never freed: the
// threads are stopped before the process ends (quit), and nothing of it is destroyed by exit().
struct engine {
  std::mutex m;                  // guards everything below but what the device lock guards
  std::condition_variable work;  // the loader waits on it for songs to decode
  std::condition_variable done;  // quit waits on it for the loader to finish
  bool running = false;          // started and not yet quit: the engine takes requests, and
                                 // the loader stops once it is false; from then on only the
                                 // loader touches the songs and the output
  bool finished = false;         // the loader has closed the output and let SDL go
  int rate = 0;                  // frames a second, as the game asked
  SDL_AudioDeviceID device = 0;  // the sound output, once the loader has opened it
  bool silent = false;           // no driver or no device: nothing will ever sound
  std::vector<song*> songs;      // every song loaded; the callback mixes those playing
  std::deque<song*> to_decode;   // the loader's queue
  std::thread loader;
  std::vector<float> scratch;    // a second song's rendering before it is added to the mix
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

// Not every library of the sound prints through a log that can be told to be quiet, as SDL's
// and ALSA's are (keep_sdl_quiet): libpulse (for one, when the open files run short), sndio,
// PipeWire and the C library's perror write to standard error on their own, from the loader and
// from threads of their own, at any moment while the sound lives. So, unless EXILE_AUDIO_DEBUG
// asks for all of it, the process's standard error (descriptor 2) is pointed at /dev/null
// before the first call into them, for the rest of the process: no thread but the game's own
// exists yet, and no thread of the libraries can ever write past it. The game's own lines are
// not lost with it: the console writes them to a copy of standard error that it kept at the
// start. Under the sanitizers their reports, too, go to a copy of their own. False when no
// descriptor is left to do it with: the libraries are then not started at all.
bool point_standard_error_away() {
#if defined(_WIN32)
  return true;  // the Windows drivers print nothing but through SDL's log
#else
  if (debugging()) return true;
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere < 0) return false;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const int reports = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (reports >= 0) __sanitizer_set_report_fd(reinterpret_cast<void*>(std::intptr_t(reports)));
#endif
  const bool pointed = dup2(nowhere, STDERR_FILENO) == STDERR_FILENO;
  close(nowhere);
  return pointed;
#endif
}

// A decoder of the song in `file`, looping for ever; nullptr when libopenmpt cannot play it
// after all, or when there is no memory left for one (it throws then).
std::unique_ptr<decoder> decode(const song& s) {
  try {
    auto d = std::make_unique<decoder>(debugging() ? std::clog.rdbuf() : nullptr, s.file);
    d->mod.set_repeat_count(-1);
    return d;
  } catch (const std::exception& ex) {
    const std::string why = std::string("cannot decode it, the song stays silent: ") + ex.what();
    debug(s.path.c_str(), why.c_str());
    return nullptr;
  }
}

// Holds the callback off while a decoder goes in or out of a song. Taken with the engine's mutex
// held, never the other way round; the callback takes only this one.
class device_lock {
 public:
  explicit device_lock(SDL_AudioDeviceID device) : device_(device) {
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

// Called by SDL's audio thread with the device lock held. The first song that plays renders
// straight into SDL's buffer; any other is added to it.
void mix(void* userdata, Uint8* stream, int len) {
  engine& e = *static_cast<engine*>(userdata);
  float* const out = reinterpret_cast<float*>(stream);
  const std::size_t frames = static_cast<std::size_t>(len) / frame_bytes;
  std::size_t filled = 0;  // frames of `out` that hold sound already; the rest is still to clear
  for (song* s : e.songs) {
    if (!s->playing) continue;
    float* const into = filled == 0 ? out : e.scratch.data();
    const std::size_t room = filled == 0 ? frames : std::min(frames, e.scratch.size() / channels);
    std::size_t got = 0;
    try {
      got = s->dec->mod.read_interleaved_stereo(e.rate, room, into);
    } catch (const std::exception&) {  // nothing may leave SDL's thread: the song falls silent
    }
    if (got < room) s->playing = false;  // the song has ended (it loops, so only a broken one does)
    if (into == out) {
      filled = got;
      continue;
    }
    const std::size_t common = std::min(got, filled);
    for (std::size_t i = 0; i < channels * common; ++i) out[i] += into[i];
    std::copy(into + channels * common, into + channels * got, out + channels * common);
    filled = std::max(filled, got);
  }
  std::fill(out + channels * filled, out + channels * frames, 0.0f);
}

// The output, opened paused: mix() starts only once the first song is in place. Called by the
// loader without the engine's mutex (it takes a while); 0 when no device opens.
SDL_AudioDeviceID open_output(engine& e, std::size_t& frames) {
  const SDL_AudioDeviceID device = open_sdl_output(e.rate, mix, &e, frames);
  if (device == 0) debug("no sound output, the music stays silent", SDL_GetError());
  return device;
}

// The names that SDL_AUDIODRIVER gives, as SDL reads them: a list split at commas, each name
// whole and in any case, with SDL's older names "pulse" and "dsound" for two of its drivers.
bool names_a_driver_of_sdl(const std::string& names) {
  auto sdl_has = [](const std::string& name) {
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i)
      if (SDL_strcasecmp(name.c_str(), SDL_GetAudioDriver(i)) == 0) return true;
    return false;
  };
  for (std::size_t from = 0; from <= names.size();) {
    const std::size_t comma = std::min(names.find(',', from), names.size());
    const std::string name = names.substr(from, comma - from);
    if (!name.empty() && sdl_has(name)) return true;
    if (SDL_strcasecmp(name.c_str(), "pulse") == 0 && sdl_has("pulseaudio")) return true;
    if (SDL_strcasecmp(name.c_str(), "dsound") == 0 && sdl_has("directsound")) return true;
    from = comma + 1;
  }
  return false;
}

// SDL's own drivers, as SDL_AUDIODRIVER names them: "pulseaudio, alsa, ..., dummy".
std::string drivers_of_sdl() {
  std::string names;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    const char* name = SDL_GetAudioDriver(i);
    if (name == nullptr) continue;
    if (!names.empty()) names += ", ";
    names += name;
  }
  return names;
}

// Whether SDL's audio could start at all: false only when SDL_AUDIODRIVER names no driver that
// SDL has, which is known at once, without starting anything. Whether a driver that SDL has
// starts is known only by trying it, which the loader does.
//
// That is the one failure of the sound that ends the game, and a game that ends before its
// title says why, whether EXILE_AUDIO_DEBUG is set or not: one line on standard error, which
// names the driver asked for and those there are (a typo, or a driver of another build of SDL).
bool audio_system_could_start() {
  const char* named = SDL_getenv("SDL_AUDIODRIVER");
  if (named == nullptr || *named == '\0') return true;
  if (names_a_driver_of_sdl(named)) return true;
  std::fprintf(stderr, "exile: no sound driver \"%s\": SDL_AUDIODRIVER names none of SDL's (%s)\n",
               named, drivers_of_sdl().c_str());
  return false;
}

// SDL starts its audio with the driver that SDL_AUDIODRIVER names, or else the first of its own
// that starts. A driver that cannot start here (pulseaudio with no sound server to reach, one
// that never answers) leaves the machine without sound output: the game runs silent.
bool start_audio_system() {
  if (SDL_Init(SDL_INIT_AUDIO) == 0) return true;
  debug("no sound driver starts, the music stays silent", SDL_GetError());
  return false;
}

// Makes the decoder of one song asked for and, once it is ready to sound, hands it to the song
// if the song is still wanted by then; the first one that comes that far opens the output.
// Called by the loader with the engine's mutex held, which it lets go while it works.
void load_one(engine& e, std::unique_lock<std::mutex>& lock) {
  song* s = e.to_decode.front();
  e.to_decode.pop_front();
  lock.unlock();
  std::unique_ptr<decoder> fresh = decode(*s);  // s->file never changes after the load
  lock.lock();
  s->queued = false;
  // Not wanted any more: `fresh` is freed here, the game's thread waiting a moment at most.
  if (!fresh || !s->wanted || !e.running) return;
  if (e.device == 0) {
    lock.unlock();
    std::size_t frames = 0;
    const SDL_AudioDeviceID device = e.silent ? 0 : open_output(e, frames);
    lock.lock();
    if (device == 0) {
      e.silent = true;
      return;
    }
    e.scratch.resize(channels * frames);  // should this throw, SDL_Quit closes the output at the end
    e.device = device;
    SDL_PauseAudioDevice(device, 0);
    if (!s->wanted || !e.running) return;  // stopped while the output opened
  }
  s->wanted = false;
  fresh->mod.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, s->separation);
  device_lock device(e.device);
  s->dec.swap(fresh);
  s->playing = true;
}

// The loader, for the life of the engine: starts SDL's audio, makes the decoders asked for,
// and once the engine stops closes the output and lets SDL go. Only then does it say that it
// has finished: quit waits for that a bounded time.
//
// Starting may take as long as a sound server takes to answer, which is for ever when the
// server is stopped: on the loader it holds up nothing that the game's thread or its way out
// needs. The output opens when the first song is ready to sound: SDL's buffers then keep time
// from the moment there is something to hear, so the first song starts at once whatever the
// buffer's length.
void load_songs(engine& e) {
  const bool started = start_audio_system();
  std::unique_lock<std::mutex> lock(e.m);
  if (!started) e.silent = true;
  for (;;) {
    e.work.wait(lock, [&] { return !e.running || !e.to_decode.empty(); });
    if (!e.running) break;
    try {
      load_one(e, lock);
    } catch (const std::exception& ex) {  // no memory left for the mix
      if (!lock.owns_lock()) lock.lock();
      debug("no more songs will sound", ex.what());
      e.silent = true;
    }
  }
  // The game's thread touches nothing of the engine any more (it stopped taking requests when
  // `running` went false), so the output closes without the mutex: when SDL's audio thread is
  // stuck in a driver, closing waits for it for ever, and quit must still be able to look.
  const SDL_AudioDeviceID device = e.device;
  lock.unlock();
  if (device != 0) SDL_CloseAudioDevice(device);  // waits for the callback's last round
  SDL_Quit();
  SDL_TLSCleanup();  // what SDL keeps for this thread (its last error) goes with it
  lock.lock();
  e.device = 0;
  e.finished = true;
  e.done.notify_all();
}

// Takes the decoder out of the song; the caller frees it after the locks are let go.
std::unique_ptr<decoder> silence(engine& e, song* s) {
  std::unique_ptr<decoder> done;
  device_lock device(e.device);
  s->playing = false;
  done.swap(s->dec);
  return done;
}

}  // namespace

bool start(int rate, int /*channels*/, unsigned /*flags*/) {
  engine& e = the_engine();
  if (!debugging()) keep_sdl_quiet();  // with EXILE_AUDIO_DEBUG, their complaints are wanted
  if (!audio_system_could_start()) return false;
  std::lock_guard<std::mutex> lock(e.m);
  e.rate = rate;
  if (!point_standard_error_away()) {
    debug("no file descriptor left to keep the sound libraries quiet", "the music stays silent");
    e.silent = true;
    return true;
  }
  e.running = true;
  try {
    e.loader = std::thread(load_songs, std::ref(e));
  } catch (const std::system_error& ex) {  // no thread to be had (ulimit -u, no memory)
    debug("cannot make the loader thread, the music stays silent", ex.what());
    e.running = false;
    e.silent = true;
  }
  return true;
}

bool quit(int wait_ms) {
  engine& e = the_engine();
  std::unique_lock<std::mutex> lock(e.m);
  e.running = false;
  e.work.notify_all();
  if (!e.loader.joinable()) return true;
  if (!e.done.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return e.finished; })) {
    debug("the sound output does not close", "its driver is stuck; the game ends without it");
    return false;
  }
  lock.unlock();
  e.loader.join();
  return true;
}

song* load_song(const char* path) {
  std::vector<char> file;
  try {
    std::string why;
    if (!read_song_file(path, file, &why)) {
      debug(path, ("cannot read it, the song stays silent: " + why).c_str());
      return nullptr;
    }
    if (!looks_like_a_song(file)) {
      debug(path, "not a song that libopenmpt can play, it stays silent");
      return nullptr;
    }
    engine& e = the_engine();
    std::lock_guard<std::mutex> lock(e.m);
    if (!e.running) return nullptr;
    auto s = std::make_unique<song>();  // kept for the life of the process once in the list
    s->path = path;
    s->file = std::move(file);
    device_lock device(e.device);
    e.songs.push_back(s.get());
    return s.release();
  } catch (const std::bad_alloc&) {
    debug(path, "no memory to load it, the song stays silent");
    return nullptr;
  }
}

void set_separation(song* s, int percent) {
  if (s == nullptr) return;
  engine& e = the_engine();
  std::lock_guard<std::mutex> lock(e.m);
  if (!e.running) return;
  s->separation = percent;
  device_lock device(e.device);
  if (s->dec)
    s->dec->mod.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, percent);
}

void play(song* s) {
  if (s == nullptr) return;
  engine& e = the_engine();
  std::unique_ptr<decoder> done;
  std::lock_guard<std::mutex> lock(e.m);
  if (!e.running || e.silent) return;
  // A fresh decoder rather than a rewind: a decoder sent back to the start still carries a
  // trace of where it was (a few milliseconds of slightly different mixing), and a song that
  // plays again should sound exactly as it did the first time. Until it comes, the song is
  // silent.
  done = silence(e, s);
  if (!s->queued) {
    try {
      e.to_decode.push_back(s);
    } catch (const std::bad_alloc&) {  // no room in the queue: the song stays silent
      return;
    }
    s->queued = true;
    e.work.notify_one();
  }
  s->wanted = true;
}  // the old decoder is freed here, after the locks, out of the audio thread's reach

void stop(song* s) {
  if (s == nullptr) return;
  engine& e = the_engine();
  std::unique_ptr<decoder> done;
  std::lock_guard<std::mutex> lock(e.m);
  if (!e.running) return;
  s->wanted = false;
  done = silence(e, s);
}  // freed after the locks, as in play

// Nothing in the game loads a sample, so there is never one to play or silence.
void play_sample(int, sample*) {}
void stop_samples(int) {}

}  // namespace audio
