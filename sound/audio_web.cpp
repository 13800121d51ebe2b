// The audio engine of the web page. libopenmpt decodes the songs inside the game's WebAssembly;
// the page's Web Audio graph plays them (sound/audio_web.js, with its worklet). The worklet
// asks for frames as it plays them out, and the page answers by calling exile_audio_render,
// which mixes whatever plays. The game's WebAssembly is suspended while it waits for input, and
// that is when the page calls: a call of its own that never suspends, so it may run then.
// Everything happens on the page's one thread, so nothing here needs a lock.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <libopenmpt/libopenmpt.hpp>
#include <memory>
#include <ostream>
#include <vector>

#include "sound/audio.h"
#include "sound/song_file.h"

// The page's side: opens the audio graph at the game's rate where it can and says at which it
// plays (0: the browser has no Web Audio), drops the frames rendered ahead when what plays
// changes, and closes the graph when the game ends.
EM_JS(int, exile_audio_open, (int rate), { return Module.exileAudio.open(rate); });
EM_JS(void, exile_audio_changed, (), { Module.exileAudio.changed(); });
EM_JS(void, exile_audio_close, (), { Module.exileAudio.close(); });

namespace audio {

struct song {
  std::vector<char> file;                // kept to decode the song afresh on every play
  int separation = 100;                  // percent, carried over to each fresh decoder
  std::unique_ptr<openmpt::module> dec;  // set while the song plays
  bool playing = false;
};

namespace {

struct engine {
  bool open = false;
  int rate = 0;
  std::vector<song*> songs;  // every song loaded; the render mixes those playing
  std::vector<float> mix;    // the frames of the last render, interleaved stereo
  std::vector<float> scratch;
};

engine& the_engine() {
  static engine* e = new engine;  // never freed: the page may ask for frames up to the exit
  return *e;
}

// libopenmpt's log goes nowhere: the page has no place for a module's complaints.
std::ostream& quiet_log() {
  static std::ostream* const log = new std::ostream(nullptr);
  return *log;
}

// A looping decoder of the song in `file`, or nullptr when it is no module libopenmpt knows.
std::unique_ptr<openmpt::module> decode(const std::vector<char>& file, int separation) {
  try {
    auto d = std::make_unique<openmpt::module>(file, quiet_log());
    d->set_repeat_count(-1);
    d->set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, separation);
    return d;
  } catch (const std::exception&) {
    return nullptr;
  }
}


void add_song(engine& e, song& s, std::size_t frames) {
  e.scratch.resize(2 * frames);
  const std::size_t got = s.dec->read_interleaved_stereo(e.rate, frames, e.scratch.data());
  for (std::size_t i = 0; i < 2 * got; ++i) e.mix[i] += e.scratch[i];
  if (got < frames) s.playing = false;  // the song has ended (it loops, so only a broken one does)
}

// The game's way out closes the graph, and the page asks for nothing more.
void close_graph() {
  engine& e = the_engine();
  if (!e.open) return;
  e.open = false;
  exile_audio_close();
}

}  // namespace

// The songs are rendered at the rate the page plays at: the game's, wherever the browser can.
// A browser without Web Audio leaves the engine silent, which still counts as started.
bool start(int rate, int /*channels*/, unsigned /*flags*/) {
  engine& e = the_engine();
  e.rate = exile_audio_open(rate);
  e.open = e.rate > 0;
  return true;
}

song* load_song(const char* path) {
  std::vector<char> file;
  if (!read_song_file(path, file)) return nullptr;
  if (!decode(file, 100)) return nullptr;  // decoded once to know that it is a song
  song* s = new song{std::move(file), 100, nullptr, false};
  the_engine().songs.push_back(s);
  return s;
}

void set_separation(song* s, int percent) {
  if (s == nullptr) return;
  s->separation = percent;
  if (s->dec) s->dec->set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, percent);
}

// A fresh decoder on every play, so that a song sounds exactly as it did the first time.
void play(song* s) {
  if (s == nullptr) return;
  if (auto fresh = decode(s->file, s->separation))
    s->dec = std::move(fresh);
  else if (s->dec)
    s->dec->set_position_seconds(0.0);
  s->playing = s->dec != nullptr;
  exile_audio_changed();
}

void stop(song* s) {
  if (s == nullptr) return;
  s->playing = false;
  s->dec.reset();
  exile_audio_changed();
}

// Nothing in the game loads a sample, so there is never one to play or silence.
bool quit(int) {
  close_graph();
  return true;
}

void play_sample(int, sample*) {}
void stop_samples(int) {}

}  // namespace audio

// Called by the page: the next `frames` frames of everything that plays, interleaved stereo,
// valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const float* exile_audio_render(int frames) {
  audio::engine& e = audio::the_engine();
  const auto n = static_cast<std::size_t>(std::max(frames, 0));
  e.mix.assign(2 * n, 0.0f);
  if (e.open)
    for (audio::song* s : e.songs)
      if (s->playing) audio::add_song(e, *s, n);
  return e.mix.data();
}
