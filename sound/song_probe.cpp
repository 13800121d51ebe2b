// Whether a file's bytes could be a song: libopenmpt's look at the header.
#include "sound/song_probe.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <libopenmpt/libopenmpt.hpp>

namespace audio {

bool looks_like_a_song(const std::vector<char>& file) {
  if (file.empty()) return false;
  try {
    const std::size_t head =
        std::min(file.size(), openmpt::probe_file_header_get_recommended_size());
    return openmpt::probe_file_header(openmpt::probe_file_header_flags_default2,
                                      reinterpret_cast<const std::uint8_t*>(file.data()), head,
                                      file.size()) == openmpt::probe_file_header_result_success;
  } catch (const std::exception&) {  // too short to tell
    return false;
  }
}

}  // namespace audio
