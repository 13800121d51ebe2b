// The web page's music module: libopenmpt and the mixing of the songs, in a WebAssembly of its own.
//
// It is not the game's (exile_music.js, exile_music.wasm) so that the title never waits for the
// decoder: the page loads it after the game has started, hands it the songs the game loaded and
// forwards the game's plays and stops (sound/audio_web.js). Everything happens on the page's one
// thread.
#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <libopenmpt/libopenmpt.hpp>
#include <memory>
#include <ostream>
#include <vector>

#include "sound/song_probe.h"

namespace {

struct song {
  std::vector<char> file;                // kept to decode the song afresh on every play
  int separation = 100;                  // percent, carried over to each fresh decoder
  std::unique_ptr<openmpt::module> dec;  // set while the song plays
};

std::vector<song>& songs() {
  static auto* all = new std::vector<song>;  // never freed: the page may ask up to its end
  return *all;
}

// libopenmpt's log goes nowhere: the page has no place for a module's complaints.
std::ostream& quiet_log() {
  static std::ostream* const log = new std::ostream(nullptr);
  return *log;
}

// A looping decoder of the song, or nullptr when libopenmpt cannot play it after all.
std::unique_ptr<openmpt::module> decode(const song& s) {
  try {
    auto d = std::make_unique<openmpt::module>(s.file, quiet_log());
    d->set_repeat_count(-1);
    d->set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, s.separation);
    return d;
  } catch (const std::exception&) {
    return nullptr;
  }
}

song* find(int id) {
  return id >= 0 && static_cast<std::size_t>(id) < songs().size() ? &songs()[id] : nullptr;
}

std::vector<float> mix, scratch;  // the frames of the last render, interleaved stereo

}  // namespace

extern "C" {

// Room for a song's bytes, which the page copies in before music_song; freed by it.
EMSCRIPTEN_KEEPALIVE char* music_room(int size) { return new char[std::max(size, 1)]; }

// Takes the song in `bytes` (from music_room, freed here): its number, or -1 when it is no
// module.
EMSCRIPTEN_KEEPALIVE int music_song(char* bytes, int size) {
  std::vector<char> file(bytes, bytes + std::max(size, 0));
  delete[] bytes;
  if (!audio::looks_like_a_song(file)) return -1;
  songs().push_back(song{std::move(file), 100, nullptr});
  return static_cast<int>(songs().size() - 1);
}

EMSCRIPTEN_KEEPALIVE void music_separation(int id, int percent) {
  song* s = find(id);
  if (s == nullptr) return;
  s->separation = percent;
  if (s->dec) s->dec->set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, percent);
}

// A fresh decoder on every play, so that a song sounds exactly as it did the first time.
EMSCRIPTEN_KEEPALIVE void music_play(int id) {
  if (song* s = find(id)) s->dec = decode(*s);
}

EMSCRIPTEN_KEEPALIVE void music_stop(int id) {
  if (song* s = find(id)) s->dec.reset();
}

// The next `frames` frames of everything that plays at `rate`, interleaved stereo, valid until
// the next call.
EMSCRIPTEN_KEEPALIVE const float* music_render(int rate, int frames) {
  const auto n = static_cast<std::size_t>(std::max(frames, 0));
  mix.assign(2 * n, 0.0f);
  scratch.resize(2 * n);
  for (song& s : songs()) {
    if (!s.dec) continue;
    const std::size_t got = s.dec->read_interleaved_stereo(rate, n, scratch.data());
    for (std::size_t i = 0; i < 2 * got; ++i) mix[i] += scratch[i];
    if (got < n) s.dec.reset();  // the song has ended (it loops, so only a broken one does)
  }
  return mix.data();
}

}  // extern "C"
