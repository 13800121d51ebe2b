// Whether a file's bytes could be a song, for the engines that decode with libopenmpt.
//
// The Linux and Windows engine (audio_openmpt.cpp) and the web page's music module
// (music_web.cpp) both look before they keep a song. Only sound/ includes this file.
#pragma once

#include <vector>

namespace audio {

// Whether the bytes begin as a module that libopenmpt knows. Only the header is looked at, which
// costs next to nothing; a file that passes and still fails to decode plays as silence.
bool looks_like_a_song(const std::vector<char>& file);

}  // namespace audio
