// The command line: the game takes no options beyond those that tell about it.
#include "game/arguments.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

// The usage that --help shows: what the game is, how it plays, its files and what it reads from
// the environment; short enough for one screen of 80 by 24.
constexpr std::string_view usage =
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
    "  SDL_AUDIODRIVER     the sound output (pulseaudio, alsa, wasapi, dummy...);\n"
    "                      a name that SDL does not have keeps the game from starting\n"
    "  EXILE_AUDIO_DEBUG   when not empty, the sound libraries' messages are shown\n"
    "                      on standard error\n"
    "  TERM                unset, empty or dumb: plain text, no control sequences\n";

// Writes `text` to `out` and gives the status that tells whether it arrived; when it did not,
// says why on `err`, as the game does when its output is lost.
int answer(std::ostream& out, std::ostream& err, std::string_view text) {
  errno = 0;
  out << text << std::flush;
  if (out) return 0;
  err << "exile: cannot write to standard output: " << std::strerror(errno) << "\n" << std::flush;
  return 1;
}

}  // namespace

std::optional<int> answer_arguments(int argc, const char* const* argv, std::ostream& out,
                                    std::ostream& err) {
  if (argc <= 1) return std::nullopt;
  const std::string_view first = argv[1];
  if (argc == 2 && first == "--version") return answer(out, err, "exile " EXILE_VERSION "\n");
  if (argc == 2 && (first == "--help" || first == "-h")) return answer(out, err, usage);
  if (argc == 2) err << "exile: unknown argument: " << first << "\n\n";
  else err << "exile: one argument at most\n\n";
  err << usage << std::flush;
  return 2;
}
