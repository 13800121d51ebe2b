// The usage on Windows: its folders, its sound drivers, and /? as Windows' own programs take it.
// No terminal type, no home folder: the console is Windows' own, and the game plays wherever it
// is started.
#include "game/usage.h"

extern const std::string_view usage =
    "Usage: exile [--help | /? | --version]\n"
    "\n"
    "A small text adventure played in a text console, with tracker-module music.\n"
    "Blamed for a crime you did not commit and exiled from the city, you choose a\n"
    "race and a class, then find your way through the night streets to the gate.\n"
    "\n"
    "Type each answer and press Enter. At the title, 1 starts a new game, 2 too\n"
    "(loading is not available), 3 leaves. In the city, type a direction as the\n"
    "screen lists it (North, East, South or West); Quit ends the game, and so do\n"
    "Ctrl-C and the end of standard input.\n"
    "\n"
    "Files: data is read from the folder the game is started from, or else from the\n"
    "folder of exile.exe; debug is written in the folder the game is started from.\n"
    "  data\\pictures\\title.pic   the title picture\n"
    "  data\\music\\               the title, in-game and end songs\n"
    "  debug                     the start-up log, written anew at each start\n"
    "\n"
    "Environment:\n"
    "  SDL_AUDIODRIVER     the sound output (wasapi, directsound, winmm, dummy...);\n"
    "                      a name that SDL does not have keeps the game from starting\n"
    "  EXILE_AUDIO_DEBUG   when not empty, the sound libraries' messages are shown\n"
    "                      on standard error\n";

bool asks_for_usage(std::string_view argument) {
  return argument == "--help" || argument == "-h" || argument == "/?";
}
