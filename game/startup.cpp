// The start-up sequence: the audio engine and the three songs, each step recorded in "debug".
#include "files/files.h"
#include "game/game.h"
#include "sound/nfmod.h"
#include "state/state.h"

void start_up() {
  // The songs lie in data/ of the working folder (on Windows, when that has none, beside the
  // exe: files::data_path); the log stays in the working folder. A log that cannot be written
  // is skipped in silence; the game goes on all the same.
  files::log fout("debug");
  fout.start("Initializing Fmod\n");
  finit(end_game);  // ends the game with status 1 when the sound cannot start
  fout.add("FMOD Intialized.\n");
  fout.add("Loading Music\n");
  tsong.Load(0, files::data_path("data/music/title.xm").c_str(), 0);
  fout.add("Loaded Title Song\n");
  ingame.Load(0, files::data_path("data/music/In Game Mix.s3m").c_str(), 0);
  fout.add("Loaded in Game Mix.\n");
  endgame.Load(0, files::data_path("data/music/end.xm").c_str(), 0);
  fout.add("Loaded End Song.\n");
}
