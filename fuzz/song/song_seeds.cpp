// Writes the small modules of the sound tests into a folder, as seeds for the song fuzzer.
//
// They are the saw and the square tune of the engine's tests, each an XM of one pattern and one
// sample.
//
//   song_seeds FOLDER
#include <cstdio>
#include <string>

#include "xm_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: song_seeds FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok =
      fixture::write_file(dir + "/fixture_saw.xm", fixture::xm({fixture::wave::saw, 49, 56})) &&
      fixture::write_file(dir + "/fixture_square.xm",
                          fixture::xm({fixture::wave::square, 65, 58}));
  return ok ? 0 : 1;
}
