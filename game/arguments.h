// The command line: none plays the game; --version and --help answer and leave.
#pragma once

#include <optional>
#include <ostream>

// Called first thing in main. With no arguments it writes nothing and gives no status: the game
// plays. --version writes "exile X.Y.Z" and --help the usage to `out`, status 0 (1, with a line
// on `err`, when `out` cannot be written); anything else names the argument and writes the usage
// to `err`, status 2.
std::optional<int> answer_arguments(int argc, const char* const* argv, std::ostream& out,
                                    std::ostream& err);
