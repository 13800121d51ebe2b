// Raw audio from the disk driver and libopenmpt's renderings, for the sound tests.
#include "audio_compare.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <ostream>

namespace audio_compare {

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<float> samples_in(const std::filesystem::path& path) {
  const std::string bytes = slurp(path);
  // The division drops a partial sample at the end, as in a file still being written: with
  // four-byte floats, 10 bytes give 2 samples, and the copy takes 8 bytes.
  std::vector<float> v(bytes.size() / sizeof(float));
  std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
  return v;
}

std::vector<float> rendering(const void* bytes, std::size_t size, int rate, std::size_t frames,
                             int separation) {
  // Declared before the module, which logs into it, so that it is destroyed after it.
  std::ostream quiet(nullptr);
  openmpt::module mod(bytes, size, quiet);
  mod.set_repeat_count(-1);
  mod.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, separation);
  std::vector<float> v(2 * frames);
  for (std::size_t done = 0; done < frames;) {
    const std::size_t got = mod.read_interleaved_stereo(
        rate, std::min<std::size_t>(997, frames - done), v.data() + 2 * done);
    // Without this a module that yields nothing would loop for ever; the frames not reached stay
    // zero, so the result still holds 2 * frames samples.
    if (got == 0) break;
    done += got;
  }
  return v;
}

// A frame is silent only when both its samples are exactly zero.
std::size_t first_sound(const std::vector<float>& v, std::size_t from) {
  while (from < frames_of(v) && v[2 * from] == 0.0f && v[2 * from + 1] == 0.0f) ++from;
  return from;
}

// Counts one unbroken run, compared exactly and ended by the first difference in either channel or
// by the shorter vector. With at 100 and ref_at 0, out[200] and out[201] meet ref[0] and ref[1]
// first.
std::size_t frames_alike(const std::vector<float>& out, std::size_t at,
                         const std::vector<float>& ref, std::size_t ref_at) {
  std::size_t n = 0;
  while (at + n < frames_of(out) && ref_at + n < frames_of(ref) &&
         out[2 * (at + n)] == ref[2 * (ref_at + n)] &&
         out[2 * (at + n) + 1] == ref[2 * (ref_at + n) + 1])
    ++n;
  return n;
}

}  // namespace audio_compare
