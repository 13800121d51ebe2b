// Reading a song's file, for the audio engines that decode songs themselves.
//
// Only sound/ includes this file.
#pragma once
#include <string>
#include <vector>

namespace audio {

// The whole file into `bytes`; false when it cannot be read (missing, a folder, no permission)
// or could be no song: a song is a regular file of at most 64 MiB. Anything else in a song's
// place (a device such as /dev/zero, a pipe that nobody writes, a file of gigabytes) could hold
// the start for ever or take all memory. On false, `why` (when given) says what was wrong, for
// the player who asks: a missing file names the first folder on its path that is missing.
bool read_song_file(const char* path, std::vector<char>& bytes, std::string* why = nullptr);

}  // namespace audio
