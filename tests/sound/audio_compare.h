// What the sound tests compare: raw float audio from SDL's disk driver and libopenmpt's rendering.
//
// They are compared frame by frame (a frame is a left and a right sample).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace audio_compare {

// The whole file as bytes; empty when it cannot be read.
std::string slurp(const std::filesystem::path& path);

// The interleaved stereo samples of a raw float file written by the disk driver.
std::vector<float> samples_in(const std::filesystem::path& path);

// libopenmpt's own rendering of the song in `bytes`: looping, float, by default a mono mix as the
// game plays it, in chunks of a size the engine does not use.
std::vector<float> rendering(const void* bytes, std::size_t size, int rate, std::size_t frames,
                             int separation = 0);

inline std::size_t frames_of(const std::vector<float>& v) { return v.size() / 2; }

// The first frame at or after `from` that is not silent; frames_of(v) when there is none.
std::size_t first_sound(const std::vector<float>& v, std::size_t from);

// How many frames of `out` from `at` on equal those of `ref` from `ref_at` on.
std::size_t frames_alike(const std::vector<float>& out, std::size_t at,
                         const std::vector<float>& ref, std::size_t ref_at);

}  // namespace audio_compare
