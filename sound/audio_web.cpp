// The web page's audio engine, the game's half: songs, plays and stops go to sound/audio_web.js.
//
// The decoder is a module of its own (sound/music_web.cpp), which the page loads beside the game
// so that the title never waits for it. Until it has come, and for a file that is no song, the
// music is silent, as a song that fails to decode is on Linux.
#include <emscripten.h>

#include <vector>

#include "sound/audio.h"
#include "sound/song_file.h"

// The page's side: opens the audio graph at the game's rate where it can and says at which it
// plays (0: the browser has no Web Audio); takes a song's bytes and gives its number; plays,
// stops and mixes by that number; closes the graph when the game ends.
EM_JS(int, exile_audio_open, (int rate), { return Module.exileAudio.open(rate); });
EM_JS(int, exile_audio_song, (const char* bytes, int size),
      { return Module.exileAudio.song(HEAPU8.slice(bytes, bytes + size)); });
EM_JS(void, exile_audio_separation, (int song, int percent),
      { Module.exileAudio.separation(song, percent); });
EM_JS(void, exile_audio_play, (int song), { Module.exileAudio.play(song); });
EM_JS(void, exile_audio_stop, (int song), { Module.exileAudio.stop(song); });
EM_JS(void, exile_audio_close, (), { Module.exileAudio.close(); });

namespace audio {

struct song {
  int number;  // the page's
};

namespace {
bool graph_open = false;
}  // namespace

// A browser without Web Audio leaves the engine silent, which still counts as started.
bool start(int rate, int /*channels*/, unsigned /*flags*/) {
  graph_open = exile_audio_open(rate) > 0;
  return true;
}

song* load_song(const char* path) {
  std::vector<char> file;
  if (!read_song_file(path, file) || file.empty()) return nullptr;
  // Never freed: the engine keeps every song for the life of the page.
  return new song{exile_audio_song(file.data(), static_cast<int>(file.size()))};
}

void set_separation(song* s, int percent) {
  if (s != nullptr) exile_audio_separation(s->number, percent);
}

void play(song* s) {
  if (s != nullptr && graph_open) exile_audio_play(s->number);
}

void stop(song* s) {
  if (s != nullptr && graph_open) exile_audio_stop(s->number);
}

// The game's way out closes the graph, and the page asks for nothing more. Nothing of the
// engine runs on a thread of its own, so that is done at once.
bool quit(int /*wait_ms*/) {
  if (graph_open) {
    graph_open = false;
    exile_audio_close();
  }
  return true;
}

// Nothing in the game loads a sample, so there is never one to play or silence.
void play_sample(int, sample*) {}
void stop_samples(int) {}

}  // namespace audio
