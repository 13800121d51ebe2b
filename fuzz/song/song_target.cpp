// The song fuzzer's target: one song file, played the way the game plays its title song.
//
// The real engine decodes and renders it on its own threads, through SDL's disk driver, and the
// run ends as the game ends, stopping the music's threads and then exiting, so that closing
// everything while a song plays is part of every run. A decoder that never returns, or a load or
// an end that waits for ever, shows as a hang; a sanitizer report, an abort or a signal as a
// crash.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "sound/audio_format.h"
#include "sound/nfmod.h"
#include "xm_fixture.h"

namespace {

constexpr const char* audio_file = "song_target.raw";
constexpr long frame_bytes = audio::frame_bytes;
// The disk driver writes as fast as the decoder goes, so the stretch is measured in frames
// written, not in time: every run of one input decodes the same amount.
constexpr long stretch_frames = audio::mixing_rate;  // a second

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
  // A song that passes the engine's first look and still fails to decode never sounds, and the
  // output may then never open: the stretch ends after two seconds at the latest. A decoder
  // that is still at work then holds up the stop or the exit, and that shows as a hang.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (written() < from + stretch_frames * frame_bytes &&
         std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  song.Stop();
}

// Opens the output with a song that is sure to sound, so that an input that never sounds still
// lets silence be written and its stretch passes at full speed.
void warm_up() {
  const char* path = "song_target_warm_up.xm";
  if (!fixture::write_file(path, fixture::xm({fixture::wave::square, 49, 56}))) return;
  NFMOD song;
  song.Load(0, path, 0);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  song.Play();
  while (written() == 0 && std::chrono::steady_clock::now() < give_up)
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
  warm_up();
#ifdef __AFL_LOOP
  // AFL's persistent mode: one process plays up to a hundred inputs, each loaded afresh as a
  // song of its own, as the game loads three. Closing SDL's device alone takes a tenth of a
  // second, which would otherwise be most of every run. Every song loaded stays loaded: a
  // hundred files of at most a megabyte each.
  while (__AFL_LOOP(100)) play_once(argv[1]);
#else
  play_once(argv[1]);
#endif
  // Waits for the music's threads for as long as they take, so that threads that never stop
  // show as a hang, and a machine under load is no finding.
  fquit(24 * 60 * 60 * 1000);
  std::exit(0);
}
