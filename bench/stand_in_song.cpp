// Writes a stand-in song for the benchmarks while data/music has none of the game's own.
//
// It is the small looping tune of the engine's tests, in a wave and pitch of its own for each seed.
//
//   stand_in_song SEED PATH
#include <cstdio>
#include <cstdlib>

#include "xm_fixture.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: stand_in_song SEED PATH\n");
    return 2;
  }
  const int seed = std::atoi(argv[1]);
  const fixture::wave shape = seed % 2 ? fixture::wave::square : fixture::wave::saw;
  const fixture::tune t{shape, 37 + seed, 44 + seed};
  return fixture::write_file(argv[2], fixture::xm(t)) ? 0 : 1;
}
