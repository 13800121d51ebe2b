// The song fuzzer's target: the bytes of one song file, played the way the game plays its title
// song. The real engine starts, loads the file as a mono mix, plays a stretch of it through
// SDL's disk driver (the decoder runs on the audio thread, as in the game), stops it and leaves
// with exit(), so that closing the device while a song was playing is part of every run.
//
//   song_target FILE
//
// The disk driver writes as fast as the decoder goes into song_target.raw in the working
// folder; the stretch is measured in frames written, not in time, so every run of one input
// decodes the same amount. A decoder that never returns, a load that takes for ever or a close
// that waits for ever shows as a hang; a sanitizer report, an abort or a signal as a crash.
// Exit status 0 whether or not the file was a song.
//
// Under afl-fuzz one process plays up to a hundred inputs in turn (AFL's persistent mode), each
// loaded afresh as a song of its own, as the game loads three: closing SDL's device alone takes
// a tenth of a second, which would otherwise be most of every run. Outside it, one input.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "sound/nfmod.h"

namespace {

constexpr const char* audio_file = "song_target.raw";
constexpr long frame_bytes = 2 * sizeof(float);
constexpr long stretch_frames = 32000;  // a second at the game's mixing rate

long written() {
  struct stat st {};
  return stat(audio_file, &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// Loads the file as start-up loads the title song (a mono mix), plays a stretch, stops it.
void play_once(const char* path) {
  NFMOD song;
  song.Load(0, path, 0);
  if (song.mod == nullptr) return;  // no song: the game would play its title in silence
  const long from = written();
  song.Play();
  while (written() < from + stretch_frames * frame_bytes)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  song.Stop();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: song_target FILE\n");
    return 2;
  }
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", audio_file, 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  std::remove(audio_file);

  finit();
#ifdef __AFL_LOOP
  // Every song loaded stays loaded: a hundred files of at most a megabyte each.
  while (__AFL_LOOP(100)) play_once(argv[1]);
#else
  play_once(argv[1]);
#endif
  std::exit(0);
}
