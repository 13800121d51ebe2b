// Reading a song's file, bounded in size.
#include "sound/song_file.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace audio {
namespace {

// Tracker modules take kilobytes, a few megabytes at most.
constexpr std::uintmax_t largest_song = std::uintmax_t{64} << 20;

bool could_be_a_song(const char* path) {
  std::error_code failed;
  return std::filesystem::is_regular_file(path, failed) &&
         std::filesystem::file_size(path, failed) <= largest_song && !failed;
}

}  // namespace

bool read_song_file(const char* path, std::vector<char>& bytes) {
  if (path == nullptr || !could_be_a_song(path)) return false;
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0 && bytes.size() <= largest_song)
    bytes.insert(bytes.end(), buffer, buffer + got);
  const bool ok = std::ferror(f) == 0 && bytes.size() <= largest_song;  // it may have grown
  std::fclose(f);
  return ok;
}

}  // namespace audio
