// Our audio engine rendering one song as fast as it can, through the engine's own interface.
//
// With SDL's disk driver writing to /dev/null and no delay between buffers
// (SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_DISKAUDIODELAY=0) the audio thread
// renders buffer after buffer, and the bytes the process has written (wchar in /proc/self/io)
// tell how much sound it has made. The process's CPU time for that sound, less this thread's
// watching, is scaled to exactly the asked seconds. With --idle nothing plays while it is
// measured: the audio thread goes round its loop alone, writing silence, as once a song stops.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "sound/audio.h"
#include "sound/audio_format.h"

namespace {

constexpr double bytes_per_second = audio::mixing_rate * audio::frame_bytes;

// Bytes that the process has handed to write() so far.
long long bytes_written() {
  std::FILE* io = std::fopen("/proc/self/io", "r");
  if (io == nullptr) return -1;
  char line[128];
  long long n = -1;
  while (std::fgets(line, sizeof line, io) != nullptr)
    if (std::strncmp(line, "wchar:", 6) == 0) n = std::atoll(line + 6);
  std::fclose(io);
  return n;
}

// CPU time in milliseconds: of the whole process, or of the calling thread alone.
double cpu_ms(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const bool idle = argc == 4 && std::strcmp(argv[3], "--idle") == 0;
  if ((argc != 3 && !idle) || std::getenv("SDL_DISKAUDIOFILE") == nullptr) {
    std::fprintf(stderr,
                 "usage: SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=F decode_song SONG SECONDS [--idle]\n");
    return 2;
  }
  const double seconds = std::atof(argv[2]);
  if (!audio::start(audio::mixing_rate, audio::voices, 0) || bytes_written() < 0) return 1;
  audio::song* song = audio::load_song(argv[1]);
  if (song == nullptr) return 2;
  audio::set_separation(song, 0);

  // The first song that the engine decodes also sets libopenmpt itself up, once for the whole
  // process; openmpt123's figure leaves its start out, so ours leaves that out too: the song
  // plays a moment before the measured play. That also opens the sound output, once the loader
  // has made the decoder: the moment lasts until the output has written sound, which on a busy
  // machine can take longer than the moment itself.
  const long long at_start = bytes_written();
  audio::play(song);
  const auto moment = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  const auto no_output = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < moment || bytes_written() <= at_start) {
    if (std::chrono::steady_clock::now() > no_output) return 3;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  audio::stop(song);

  // Before the play the device already writes silence; only what comes after counts. The
  // play (which makes the song's decoder) counts; this thread's watching afterwards does not.
  const double process_before = cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
  const long long before = bytes_written();
  if (!idle) audio::play(song);
  const double watching_from = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
  const long long target = before + static_cast<long long>(seconds * bytes_per_second);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  long long now = before;
  double process_after = process_before, watching_to = watching_from;
  for (;;) {
    // Rendering goes at hundreds of times the speed of sound: a look every few milliseconds
    // overshoots by a second or two of sound, which the scaling below takes out.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Sound first, time after: a buffer finished in between costs time without counting.
    now = bytes_written();
    process_after = cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
    watching_to = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
    if (now >= target) break;
    if (std::chrono::steady_clock::now() > give_up) return 3;
  }
  audio::stop(song);
  audio::quit(60000);
  const double rendered = double(now - before) / bytes_per_second;
  const double engine = process_after - process_before - (watching_to - watching_from);
  std::printf("cpu_ms: %.3f\nrendered_s: %.3f\n", engine * seconds / rendered, rendered);
  return 0;
}
