// The command line: the game takes no options beyond those that tell about it.
#include "game/arguments.h"

#include <cerrno>
#include <string_view>

#include "console/conio.h"
#include "game/usage.h"

namespace {

// Writes `text` to `out` and gives the status that tells whether it arrived; when it did not,
// says why on `err`, as the game does when its output is lost.
int answer(std::ostream& out, std::ostream& err, std::string_view text) {
  errno = 0;
  out << text << std::flush;
  if (out) return 0;
  err << output_lost_line(errno) << std::flush;
  return 1;
}

}  // namespace

std::optional<int> answer_arguments(int argc, const char* const* argv, std::ostream& out,
                                    std::ostream& err) {
  if (argc <= 1) return std::nullopt;
  const std::string_view first = argv[1];
  if (argc == 2 && first == "--version") return answer(out, err, "exile " EXILE_VERSION "\n");
  if (argc == 2 && asks_for_usage(first)) return answer(out, err, usage);
  if (argc == 2) err << "exile: unknown argument: " << first << "\n\n";
  else err << "exile: one argument at most\n\n";
  err << usage << std::flush;
  return 2;
}
