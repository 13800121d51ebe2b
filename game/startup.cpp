// The start-up sequence: the audio engine and the three songs, each step recorded in "debug".
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "game/game.h"
#include "sound/nfmod.h"

namespace {

// One open, one line, one close: the file on disk holds every line written so far, even if a
// later step ends the process. A log that cannot be written is skipped in silence.
void log_line(std::ofstream& fout, std::ios::openmode mode, const char* line) {
  std::error_code ignored;
  const bool existed = std::filesystem::exists("debug", ignored);
  fout.open("debug", mode);
  if (!fout.is_open()) {
    fout.clear();
    return;
  }
  if (!existed) {
    using std::filesystem::perms;
    std::filesystem::permissions("debug",
                                 perms::owner_read | perms::owner_write | perms::group_read |
                                     perms::group_write | perms::others_read,
                                 ignored);
  }
  fout << line;
  fout.close();
  fout.clear();
}

// The first line starts the log afresh. An existing log is written over from its start and
// then cut to the new line's length, rather than emptied first: ext4 writes a file that was
// emptied and written again straight through to the disk when it is closed, which held the
// title back by a millisecond or two. The log keeps its permission bits either way.
void start_log(std::ofstream& fout, const char* line) {
  fout.open("debug", std::ios::in | std::ios::out);
  if (!fout.is_open()) {  // no log yet (or one that cannot be read): made anew
    fout.clear();
    log_line(fout, std::ios::out | std::ios::trunc, line);
    return;
  }
  fout << line << std::flush;
  const std::streamoff end = fout.tellp();  // the line as written (CR LF on Windows)
  fout.close();
  const bool written = !fout.fail() && end > 0;
  fout.clear();
  std::error_code ignored;
  if (written) std::filesystem::resize_file("debug", static_cast<std::uintmax_t>(end), ignored);
}

}  // namespace

void start_up() {
  std::ofstream fout;
  start_log(fout, "Initializing Fmod\n");
  finit(end_game);  // ends the game with status 1 when the sound cannot start
  const auto append = std::ios::out | std::ios::app;
  log_line(fout, append, "FMOD Intialized.\n");
  log_line(fout, append, "Loading Music\n");
  tsong.Load(0, "data/music/title.xm", 0);
  log_line(fout, append, "Loaded Title Song\n");
  ingame.Load(0, "data/music/In Game Mix.s3m", 0);
  log_line(fout, append, "Loaded in Game Mix.\n");
  endgame.Load(0, "data/music/end.xm", 0);
  log_line(fout, append, "Loaded End Song.\n");
}
