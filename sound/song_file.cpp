// Reading a song's file, bounded in size.
#include "sound/song_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace audio {
namespace {

namespace fs = std::filesystem;

// Tracker modules take kilobytes, a few megabytes at most.
constexpr std::uintmax_t largest_song = std::uintmax_t{64} << 20;

// The game's paths are UTF-8, also on Windows (the process's code page there), where a path
// made of plain chars would be read in another code page: a song in a folder with accents
// would not be found.
fs::path utf8_path(const char* path) {
  return fs::path(std::u8string_view(reinterpret_cast<const char8_t*>(path)));
}

// Why the file at `path` could be no song, or "" when it could be one.
std::string what_is_wrong(const fs::path& path) {
  std::error_code failed;
  const fs::file_status st = fs::status(path, failed);
  if (st.type() == fs::file_type::not_found) {
    // The songs lie in data/music of the folder the game is started from: when data/ itself is
    // missing, the game was most likely started from another folder, and that is worth saying.
    fs::path so_far;
    for (const fs::path& part : path.parent_path()) {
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
  const fs::path file = utf8_path(path);
  reason = what_is_wrong(file);
  if (!reason.empty()) return false;
  errno = 0;
  std::ifstream in(file, std::ios::binary);  // by its wide name on Windows
  if (!in) {
    reason = errno != 0 ? std::strerror(errno) : "cannot be opened";
    return false;
  }
  char buffer[1 << 16];
  while (bytes.size() <= largest_song && in.read(buffer, sizeof buffer).gcount() > 0)
    bytes.insert(bytes.end(), buffer, buffer + in.gcount());
  const bool ok = !in.bad() && bytes.size() <= largest_song;  // it may have grown
  if (!ok) reason = in.bad() ? "cannot be read to its end" : "larger than a song can be";
  return ok;
}

}  // namespace audio
