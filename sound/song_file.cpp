// Reading a song's file, bounded in size.
#include "sound/song_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace audio {
namespace {

namespace fs = std::filesystem;

// Tracker modules take kilobytes, a few megabytes at most.
constexpr std::uintmax_t largest_song = std::uintmax_t{64} << 20;

// Why the file at `path` could be no song, or "" when it could be one.
std::string what_is_wrong(const char* path) {
  std::error_code failed;
  const fs::file_status st = fs::status(path, failed);
  if (st.type() == fs::file_type::not_found) {
    // The songs lie in data/music of the folder the game is started from: when data/ itself is
    // missing, the game was most likely started from another folder, and that is worth saying.
    fs::path so_far;
    for (const fs::path& part : fs::path(path).parent_path()) {
      so_far /= part;
      std::error_code ignored;
      if (!fs::exists(so_far, ignored))
        return "there is no folder " + so_far.generic_string() + " here";
    }
    return "no such file";
  }
  if (failed) return failed.message();
  if (st.type() != fs::file_type::regular) return "not a regular file";
  const std::uintmax_t size = fs::file_size(path, failed);
  if (failed) return failed.message();
  if (size > largest_song) return "larger than a song can be";
  return "";
}

}  // namespace

bool read_song_file(const char* path, std::vector<char>& bytes, std::string* why) {
  std::string ignored;
  std::string& reason = why != nullptr ? *why : ignored;
  if (path == nullptr) return false;
  reason = what_is_wrong(path);
  if (!reason.empty()) return false;
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0 && bytes.size() <= largest_song)
    bytes.insert(bytes.end(), buffer, buffer + got);
  const bool ok = std::ferror(f) == 0 && bytes.size() <= largest_song;  // it may have grown
  if (!ok) reason = std::ferror(f) != 0 ? "cannot be read to its end" : "larger than a song can be";
  std::fclose(f);
  return ok;
}

}  // namespace audio
