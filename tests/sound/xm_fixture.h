// Tiny tracker songs for the audio engine's tests, made on the spot: the tests need no music files.
//
// One instrument with a synthesized looping wave, panned to the left so that stereo separation
// changes what is heard, plays two notes and loops after half a second.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

enum class wave { saw, square };

struct tune {
  wave shape;
  int first_note;   // 1 = C-0 .. 96
  int second_note;  // starts halfway through the song
};

// An XM module of the tune.
std::vector<std::uint8_t> xm(const tune& t);

// Writes bytes to a file; false when it cannot.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace fixture
