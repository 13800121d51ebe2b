// The usage on Linux, where the installed game runs in the player's state folder. The web page
// builds it too, but has no command line to show it.
#include "game/usage.h"

// Supplies the Linux wording of the help text and the test for the arguments that request it;
// answer_arguments runs the test on a lone argument, then writes the text to standard output, or
// to standard error after a complaint. The text carries its own final newline because the caller
// adds none. It takes 23 lines, so on a 24-line screen one more line pushes the first out of view
// once the prompt returns.
extern const std::string_view usage =
    "Usage: exile [--help | --version]\n"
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
    "Files, in the folder the game runs in (the installed command exile runs it in\n"
    "$XDG_STATE_HOME/exile, or else in ~/.local/state/exile, after HOME):\n"
    "  data/pictures/title.pic   the title picture\n"
    "  data/music/               the title, in-game and end songs\n"
    "  debug                     the start-up log, written anew at each start\n"
    "\n"
    "Environment:\n"
    "  SDL_AUDIODRIVER     the sound output (pulseaudio, pipewire, alsa, dummy...);\n"
    "                      a name that SDL does not have keeps the game from starting\n"
    "  EXILE_AUDIO_DEBUG   when not empty, the sound libraries' messages are shown\n"
    "                      on standard error\n"
    "  TERM                unset, empty or dumb: plain text, no control sequences\n";

// Compares the whole argument, case included: "-H" or "--help=all" gives false, and the caller
// then reports an unknown argument with status 2.
bool asks_for_usage(std::string_view argument) { return argument == "--help" || argument == "-h"; }
