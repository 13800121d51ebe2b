// Drives the audio engine through one scenario in a process of its own, leaving as the game does.
//
// The engine starts only once per process; the way out is the game's: the engine's quit, then
// exit(), while the music plays.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "sound/audio.h"
#include "sound/audio_format.h"

namespace {

constexpr int bytes_per_frame = audio::frame_bytes;

// Where this program says what went wrong: a copy of standard error made before the engine
// starts, which points the process's own away from the sound's libraries.
std::FILE* said = stderr;

long file_size(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

void wait_for_audio(int rate, int ms) {
  const char* file = std::getenv("SDL_DISKAUDIOFILE");
  struct stat st {};
  if (file == nullptr || stat(file, &st) != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  const long target = file_size(file) + static_cast<long>(rate) * ms / 1000 * bytes_per_frame;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (file_size(file) < target) {
    if (std::chrono::steady_clock::now() > give_up) {
      std::fprintf(said, "audio_scenario: %s stopped growing\n", file);
      std::exit(3);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Waits until the disk driver's file holds a sample that is not silence beyond what it held.
void wait_for_sound() {
  const char* file = std::getenv("SDL_DISKAUDIOFILE");
  if (file == nullptr) return;
  long from = file_size(file);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    std::FILE* f = std::fopen(file, "rb");
    if (f != nullptr && std::fseek(f, from - from % sizeof(float), SEEK_SET) == 0) {
      float sample = 0;
      while (std::fread(&sample, sizeof sample, 1, f) == 1) {
        if (sample != 0.0f) {
          std::fclose(f);
          return;
        }
        from += sizeof sample;
      }
    }
    if (f != nullptr) std::fclose(f);
    if (std::chrono::steady_clock::now() > give_up) {
      std::fprintf(said, "audio_scenario: no sound came into %s\n", file);
      std::exit(3);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

//   audio_scenario RATE STEP...
//
// Steps, run in order after start(RATE):
//   load PATH     load a song (numbered from 0) and print "song" or "none" on stdout
//   mono N        set song N's stereo separation to 0
//   play N        play song N           stop N   stop song N
//   audio MS      wait until MS more milliseconds of sound are in SDL_DISKAUDIOFILE (when the disk
//                 driver writes one; otherwise, or while no song has opened the output, sleep MS)
//   sounding MS   wait until SDL_DISKAUDIOFILE holds sound after what it held at this step, then
//                 MS more milliseconds: a song asked to play starts once its decoder is made,
//                 which on a busy machine can take a while
//   sleep MS      sleep MS
// Exit status: 0 after the last step, 1 when start() fails, 2 on a bad command line, 3 when the
// disk driver stops writing, 4 when quit() says that the music's threads did not stop (the
// process then ends as the game does, without exit()'s destructors).
int main(int argc, char** argv) {
  if (argc < 2 || argc % 2 != 0) return 2;
  const int rate = std::atoi(argv[1]);
  if (const int copy = dup(STDERR_FILENO); copy >= 0) {
    if (std::FILE* kept = fdopen(copy, "w")) said = kept;
  }
  if (!audio::start(rate, 64, 0)) std::exit(1);

  std::vector<audio::song*> songs;
  auto song_at = [&](const std::string& n) -> audio::song* {
    const auto i = static_cast<std::size_t>(std::stoul(n));
    if (i >= songs.size()) std::exit(2);
    return songs[i];
  };
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string step = argv[i], arg = argv[i + 1];
    if (step == "load") {
      songs.push_back(audio::load_song(arg.c_str()));
      std::printf("%s\n", songs.back() != nullptr ? "song" : "none");
      std::fflush(stdout);
    } else if (step == "mono") {
      audio::set_separation(song_at(arg), 0);
    } else if (step == "play") {
      audio::play(song_at(arg));
    } else if (step == "stop") {
      audio::stop(song_at(arg));
    } else if (step == "audio") {
      wait_for_audio(rate, std::stoi(arg));
    } else if (step == "sounding") {
      wait_for_sound();
      wait_for_audio(rate, std::stoi(arg));
    } else if (step == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(arg)));
    } else {
      std::exit(2);
    }
  }
  if (!audio::quit(1000)) std::_Exit(4);
  std::exit(0);
}
