// The start-up sequence: the audio engine and the three songs, each step recorded in "debug".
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

}  // namespace

void start_up() {
  std::ofstream fout;
  log_line(fout, std::ios::out | std::ios::trunc, "Initializing Fmod\n");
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
