// The three songs that the whole-game tests put under the game's own file names.
//
// Their waves and notes differ, so that no one of them is ever taken for another.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace game_songs {

enum song_id { title, in_game, end_song, songs };

struct song_file {
  const char* path;  // relative to the game's working folder
  std::vector<std::uint8_t> bytes;
  const char* type;  // as libopenmpt names the format
};

const std::array<song_file, songs>& song_files();

// An S3M module: one looping square cycle on the first channel, on the left, two notes (MIDI
// numbers, 60 the middle C) and a break back to the start after eight rows (480 ms).
std::vector<std::uint8_t> s3m_square(int first_note, int second_note);

}  // namespace game_songs
